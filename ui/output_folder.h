// Where the RINEX files of a listed file go, and whether they can go there.
// User-interface thread; the checks touch the file system only briefly.
#pragma once

#include <QString>

namespace morvex::ui {

// The folder of `input`'s RINEX files, ending in "/": `chosen` when the user
// chose an output folder, otherwise "Rinex" beside the input (where the
// conversion puts them).
QString OutputFolderOf(const QString& input, const QString& chosen);

// Empty when files can be made in `folder`, or in its nearest existing parent
// when it does not exist yet (the conversion makes it); otherwise the
// system's reason, such as "Read-only file system". Tries with a file that is
// removed at once and makes no folder: permissions alone do not tell (the
// super-user ignores them; a write-protected card refuses everyone).
QString FolderWriteProblem(const QString& folder);

}  // namespace morvex::ui
