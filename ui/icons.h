// Morvex's own icons, drawn as vector shapes so that they are sharp at every
// size and come with their own hot (hovered) and disabled looks.
#pragma once

#include <QIcon>

namespace morvex::ui {

QIcon AppIcon();
QIcon ImportIcon();
QIcon ConvertIcon();
QIcon AntennaIcon();
QIcon OptionsIcon();
QIcon StopIcon();
QIcon AboutIcon();

}  // namespace morvex::ui
