// What a mouse press at a button's middle reaches when it comes through the
// window, as a real pointer does: the widget the window finds there. A
// press given to the button itself (QTest::mouseClick on the widget) skips
// that search and so never sees a widget lying over the button.
#pragma once
#include <QAbstractButton>
#include <QWidget>

#include <string>
#include <vector>

namespace kit {

// The buttons of a shown window that a press at their middle does not
// reach, each as "objectName (what lies over it)".
inline std::vector<std::string> CoveredButtons(QWidget* window) {
  std::vector<std::string> covered;
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->width() == 0 || button->height() == 0) continue;
    const QPoint middle = button->mapTo(window, button->rect().center());
    QWidget* hit = window->childAt(middle);
    if (hit == button || (hit != nullptr && button->isAncestorOf(hit))) continue;
    std::string over = hit == nullptr ? "nothing" : hit->metaObject()->className();
    if (hit != nullptr && !hit->objectName().isEmpty()) over += " " + hit->objectName().toStdString();
    covered.push_back(button->objectName().toStdString() + " (" + over + ")");
  }
  return covered;
}

}  // namespace kit
