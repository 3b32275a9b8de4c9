// What the local server's status socket sends, read without a socket or a
// window: the answers to the connect and subscribe messages, and the topic
// messages with what each asks of the tool. The link (WebSocketConnectWidget)
// acts on the result; the fuzz target reads the same texts.
//
// Numbers in these texts are JSON numbers, that is doubles of any size: each
// is range-checked as a double before it becomes an integer.
#pragma once
#include <stdint.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

// A parsed topic message and what it asks for.
struct StatusTopic {
  enum Kind {
    kNone = 0,           // not an object, no topic, or a topic the tool ignores
    kDevicePage,         // open url (a device's https page) in the desktop browser
    kWebAddress,         // open url (http or https) in the desktop browser
    kInterfaceStarted,   // the web interface started
    kOpenFolder,         // open folder
    kOpenSettings,       // show the system settings
    kRefusedDevicePage,  // a device page whose address or port is not one
    kRefusedWebAddress   // an address that is not http or https with a host
  };
  Kind kind = kNone;
  QUrl url;
  QString folder;
};

// The JSON object of a frame; false when the text is not one.
bool StatusParseObject(const QString& text, QJsonObject* out);
// A connect or subscribe answer the link goes on with: an object whose
// "errorCode" is missing, not a number, or exactly 0.
bool StatusAnswerAccepted(const QString& text);
// A device-forward "port": -1 when missing or null (no port), the number
// when it is a whole number from 1 to 65535 (or -1), 0 (refused) otherwise.
int64_t StatusDevicePort(const QJsonValue& port);
// The https address of a device page; invalid when ip is not an IPv4
// address or host name, or port (when given, -1 for none) not 1-65535.
QUrl StatusDevicePageUrl(const QString& ip, int64_t port);
// An http or https address with a host; invalid otherwise.
QUrl StatusWebAddress(const QString& text);
// A topic message (the link in its receiving state).
StatusTopic StatusTopicOf(const QJsonObject& message);
