// The core's one way back to JavaScript: the demo's stack is unwound here and rewound when the page
// calls Module.qelmorlaResume().
mergeInto(LibraryManager.library, {
  qelmorla_pause: function() {
    return Asyncify.handleSleep(function(wakeUp) { Module['qelmorlaResume'] = wakeUp; });
  },
});
