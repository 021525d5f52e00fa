/*
 * Reads the process's own memory map and asks the kernel to page out every mapped range whose line
 * mentions `library`, summing the bytes of the ranges it accepted.
 */
#include "gui/platform/IdleCode.h"

#include <sys/mman.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace varnel::gui {

long long ReleaseIdleCode(const char* library) {
#ifndef MADV_PAGEOUT
// A fallback definition lets this build with system headers that lack the constant.
#define MADV_PAGEOUT 21
#endif
  std::ifstream maps("/proc/self/maps");
  std::string line;
  long long advised = 0;
  while (std::getline(maps, line)) {
    // "start-end perms offset dev inode path"
    if (line.find(library) == std::string::npos) continue;
    unsigned long long start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &start, &end, perms) != 3) continue;
    if (end <= start) continue;
    // A range the kernel refuses is skipped and not counted, so the total covers only accepted
    // ranges.
    if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT) == 0)
      advised += static_cast<long long>(end - start);
  }
  return advised;
}

}  // namespace varnel::gui
