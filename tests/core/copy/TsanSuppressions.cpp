// Boost.Regex hands out its matcher memory from a process-wide cache whose
// synchronisation lives in the uninstrumented library, so ThreadSanitizer
// cannot see it; the workers' own matchers are never shared.
extern "C" const char* __tsan_default_suppressions() {
  return "race:boost::re_detail_*::save_state_init\n"
         "race:boost::re_detail_*::saved_state::saved_state\n";
}
