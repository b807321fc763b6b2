/*
 * Puts the defaulted conversion choices back to their values and copies a whole settings set.
 */
#include "core/settings.h"

namespace morvex::core {

void SetDefaultSettings(ConversionSettings& settings) {
  settings.headerTextsOn = 0;
  settings.runBy = "KVL";
  settings.versionText = "2.10";
  settings.obsKinds = 15;
  settings.frequencies = 3;
  settings.outputSystems = 37;
  // Every signal code of every system is allowed again.
  settings.SignalEnableRows = ConversionSettings::AllEnabled();
  settings.longFileNames = false;
  settings.compactRinex = false;
  settings.gzipOutput = false;
  settings.qualityCheck = false;
  settings.decimationInterval = 0;
  settings.windowStart.reset();
  settings.windowEnd.reset();
}

void CopySettings(ConversionSettings& destination, const ConversionSettings& source) {
  // Plain assignment copies each member, including the signal rows and the window bounds.
  destination = source;
}

}  // namespace morvex::core
