// How the command line shows the result of each file.
#pragma once

#include <string>

#include "conversion/convert.h"

namespace morvex::cli {

// Header of the table, in the columns of the desktop program's file list.
std::string TableHeader();
// One table row: File Name, Epoch Decoded, Epoch Converted, GPS Eph, GLO Eph,
// BDS Eph, Ant.Height, Status; then one indented line per file written.
std::string TableRow(const std::string& file, const conversion::ConversionResult& result);
// One JSON object on one line.
std::string JsonLine(const std::string& file, const conversion::ConversionResult& result);
// The text of the Status column.
std::string StatusText(const conversion::ConversionResult& result);

}  // namespace morvex::cli
