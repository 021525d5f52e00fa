// Boost.Regex hands out its matcher memory from a process-wide block cache
// whose synchronisation lives in the uninstrumented library, so
// ThreadSanitizer sees a block reused by another thread as a race anywhere in
// the matcher's internals. Every worker owns its matchers; none is shared.
extern "C" const char* __tsan_default_suppressions() { return "race:boost::re_detail_\n"; }
