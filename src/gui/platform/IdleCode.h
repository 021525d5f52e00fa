#pragma once
// Memory the system may take back from a part of the desktop program that
// has gone idle.

namespace varnel::gui {

// Hands the resident pages of the libraries whose file names contain
// `library` back to the system (MADV_PAGEOUT: the kernel takes only pages it
// can take without loss, the clean ones that are read again from the file
// when next needed). For a part of the program that has just gone idle, such
// as the browser engine after a collection. The bytes advised; 0 where the
// system cannot do it.
long long ReleaseIdleCode(const char* library);

}  // namespace varnel::gui
