// A manifest: the input paths of a run, one per line, as a job array or a
// workflow hands them out.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "core/status.h"

namespace morvex::cli {

// Reads the paths of `in`, one per line, exactly as written apart from a
// line end of CR LF (a manifest made on Windows). Empty lines and lines that
// begin with '#' are no paths (a path that begins with '#' is written
// ./#name). With `line` (counting from 1, as `sed -n Np` and `wc -l` count)
// only the path on that line is taken; the line must hold one. `name` is the
// manifest's name in messages ("-" for standard input).
core::Status ReadManifest(std::istream& in, const std::string& name, std::optional<long> line,
                          std::vector<std::string>* paths);

}  // namespace morvex::cli
