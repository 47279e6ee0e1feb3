#pragma once

#include <cstdint>

namespace qv::answer_moment {

// A stretch of work on one thread, such as composing the text of one file, during which the
// caches of names (listing_cache, entry_memo) may answer every look-up as of its start: the
// changes queued by then are read at its first look-up, and again only after this thread has
// changed the entries of a folder itself. A change that another thread or process makes
// meanwhile shows from the next moment on, as if it had come just after this one; so does one
// this thread makes other than through HostFileSystem. Holds nest: the outermost one is the
// moment.
class Hold {
  public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// The number of the moment under way on this thread, unique in the process; 0 when none is.
std::uint64_t current();

// Called when this thread has created, renamed or removed an entry of a folder: a moment under
// way takes a new number, so that the caches read the changes queued before they answer again.
void entries_changed();

}  // namespace qv::answer_moment
