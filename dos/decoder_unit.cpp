// The frame decoder compiled in one unit with the real machine's display stores and the runtime's
// memchr, so that the compiler puts them inline in the decoding loop: a heavy row is ~2,800 tokens, and
// a call with its arguments on the stack cost more than most tokens' own work (docs/speed.md).
#include "hw/hw_real.cpp"
#include "realpc/runtime.cpp"
#include "show/frame_decoder.cpp"
