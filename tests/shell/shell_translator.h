// A translator for language-change tests: every text comes back with a
// marker in front, so a test sees which texts were translated again.
#pragma once
#include <QCoreApplication>
#include <QTranslator>

namespace kit {

class MarkingTranslator : public QTranslator {
 public:
  explicit MarkingTranslator(const char* marker) : mark(QString::fromUtf8(marker)) {}
  QString translate(const char*, const char* source, const char* = nullptr,
                    int = -1) const override {
    return mark + QString::fromUtf8(source);
  }
  bool isEmpty() const override { return false; }

 private:
  QString mark;
};

// Installs the translator for the life of the object; the language change
// reaches every window before the constructor returns.
class InstalledTranslator {
 public:
  explicit InstalledTranslator(QTranslator* t) : translator(t) {
    QCoreApplication::installTranslator(translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  }
  ~InstalledTranslator() {
    QCoreApplication::removeTranslator(translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  }

 private:
  QTranslator* translator;
};

}  // namespace kit
