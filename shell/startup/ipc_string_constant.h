// IPCStringConstant: the translation context of the shell's keyed texts.
// A key such as "IPCAPP_APP_RUNNING" is the source text, and
// IPCStringConstant::tr(key) - the tr that Q_OBJECT gives the class -
// the text of the installed interface translation in context
// "IPCStringConstant", or the key itself when there is none.
#pragma once
#include <QObject>
#include <QString>

class IPCStringConstant : public QObject {
  Q_OBJECT
};
