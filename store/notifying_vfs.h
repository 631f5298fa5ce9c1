// The engine's own file access with a call in every read and write of a
// database file or its journal, for the store's work notice: the engine
// steps no instruction, and so calls no progress handler, while it empties a
// whole table at once or writes a transaction out at its commit, but it
// reads and writes pages all the while. Inside the store only.
#pragma once

namespace store {

// Registers the file access the first time, `avisar` called at every read
// and write; the name to open connections with.
const char* vfs_con_aviso(void (*avisar)());

}  // namespace store
