// Pure helpers of the main window's page requests: the address of the
// local web application's page, the save folder in the form the page and the
// server use, the dated download folder and a one-member JSON text.
#pragma once
#include <QDate>
#include <QString>

// "https://localhost:<port>/index.html?tempKey=1&language=<locale>&vmsId=<id>#/vms/device",
// or overrideFirstLine + "?tempKey=1&language=..&vmsId=..#/vms/device" when
// the override is a loopback https address (https://127.0.0.1[:port]/...
// or https://localhost[:port]/...); any other override is ignored.
QString PageAddress(int port, const QString& locale, const QString& vmsId, const QString& overrideFirstLine);

// The first line of url.txt in the installation folder ("" when the file is
// missing or unreadable). Only that folder is read: the current folder is
// not the tool's to trust.
QString ReadPageAddressOverride(const QString& installDir);

// The save folder as a native path: every "\\" becomes "/" (a value stored
// by an older run holds them) and a run of separators becomes one:
// \home\u\Videos\\ -> /home/u/Videos/ . The engine stores it, the local
// server and the page are sent it in this form, the dialogs show it.
QString NormaliseSaveFolder(const QString& folder);

// The normalised saveFolder + "/" when it does not end with one, +
// yyyyMMdd + "/".
QString DatedDownloadFolder(const QString& saveFolder, const QDate& day);

// The compact JSON text {"key":"value"}, both properly escaped.
QString MakeJsonText(const QString& key, const QString& value);
