// morvex-gui: the desktop program. Files named on the command line are
// imported as if chosen with Import.
#include <QApplication>
#include <QCommandLineParser>
#include <csignal>

#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Past a file-size limit a write then fails with its reason (the row shows
  // "Failed") instead of the signal ending the program with the list unsaved.
  std::signal(SIGXFSZ, SIG_IGN);
  morvex::ui::PrepareApplication();
  QApplication::setApplicationVersion(QString::fromLatin1(morvex::ui::GUI_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Morvex converts raw GNSS receiver files (ZRB, NovAtel NOV, Trimble BD9,\n"
                     "Hemisphere RAW) into RINEX observation and navigation files."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("files"),
                               QStringLiteral("Files to list for conversion."),
                               QStringLiteral("[files...]"));
  parser.process(app);

  morvex::ui::MainWindow window;
  window.show();
  window.AddFiles(parser.positionalArguments());
  return app.exec();
}
