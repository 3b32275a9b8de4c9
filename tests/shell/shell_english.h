// The English interface translation of the shell's resources, installed
// for the life of the object, so tests read the texts users see.
#pragma once
#include <QCoreApplication>
#include <QTranslator>

#include "shell/startup/shell_resources.h"

namespace kit {

class EnglishTranslation {
 public:
  EnglishTranslation() {
    ShellInitResources();
    loaded = translator.load(ShellTranslationPath(0x0409));
    QCoreApplication::installTranslator(&translator);
  }
  ~EnglishTranslation() { QCoreApplication::removeTranslator(&translator); }
  bool isLoaded() const { return loaded; }

 private:
  QTranslator translator;
  bool loaded = false;
};

}  // namespace kit
