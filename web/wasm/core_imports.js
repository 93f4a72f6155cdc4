// What the core calls in JavaScript.
mergeInto(LibraryManager.library, {
  // The core's one way back to JavaScript in the page's build: the demo's stack is unwound here (Asyncify)
  // and rewound when the page calls Module.qelmorlaResume(). The renderer's build never pauses.
  qelmorla_pause: function() {
    return Asyncify.handleSleep(function(wakeUp) { Module['qelmorlaResume'] = wakeUp; });
  },
  // A second of sound is waiting: a renderer that runs the whole show in one call takes it here.
  qelmorla_sound_ready: function() {
    if (Module['qelmorlaSoundReady']) Module['qelmorlaSoundReady']();
  },
});
