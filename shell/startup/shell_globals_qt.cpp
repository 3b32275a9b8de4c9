/*
 * Supplies the Qt side of the process-wide record: the event bus and cloud manager, signal
 * connections, error texts, the search for a downloaded installer, the server port, the translator
 * and the address table. Most functions fetch the record through ShellGlobalsRecord and take the
 * engine context from it at each call. Without a context they answer with a failure or an empty
 * value, so they can be called before the engine is set up. LoadTranslation and
 * ShellInstallLanguage share one translator object, which the record holds.
 */
#include "shell/startup/shell_globals_qt.h"

#include <string.h>

#include <QApplication>
#include <QFile>
#include <QTranslator>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_utils_address.h"
#include "platform/plat_result.h"
#include "platform/plat_paths.h"
#include "shell/widgets/qz_widget_utils.h"
#include "shell/startup/shell_language_table.h"
#include "shell/startup/shell_resources.h"
#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_sysinfo.h"

namespace {

void DeleteShellObjects(ShellQtObjects* objects) { delete objects; }

// The cloud-service manager's two requests, on the engine of the process.
int32_t CheckProbationOnEngine(uint32_t* outId, const char* deviceId, int32_t kind) {
  // Looked up at each request rather than stored, so a request made before the context exists gets
  // -1.
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  return context != nullptr ? context->CloudReqCheckProbation(outId, deviceId, kind) : -1;
}

int32_t GetServiceInfoOnEngine(uint32_t* outId, const char* deviceId, int32_t index, int32_t kind) {
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  return context != nullptr ? context->CloudReqGetServiceInfo(outId, deviceId, index, kind) : -1;
}

// The request functions are set before the record gets the objects, so no caller can obtain a
// manager without them.
ShellQtObjects* Objects(ShellGlobals* record) {
  if (record->shellObjects() == nullptr) {
    ShellQtObjects* objects = new ShellQtObjects();
    objects->cloudServiceManager.setRequests({CheckProbationOnEngine, GetServiceInfoOnEngine});
    record->setShellObjects(objects, DeleteShellObjects);
  }
  return record->shellObjects();
}

}  // namespace

ShellGlobals* ShellGlobalsRecord() {
  // Also makes sure the process start-up ran (and is linked in).
  QZProcessGlobalsStartup();
  ShellGlobals* record = ShellGlobals::instance();
  // Reads the instance again after creating it, because Create is not asked for the pointer.
  if (record == nullptr) {
    ShellGlobals::Create();
    record = ShellGlobals::instance();
  }
  return record;
}

IPCQtEventBus* ShellGlobals::eventBus() { return &Objects(this)->eventBus; }

IPCCloudServiceManager* ShellGlobals::cloudServiceManager() { return &Objects(this)->cloudServiceManager; }

// No context counts as logged out.
bool ShellGlobals::isCloudLoggedOut() const {
  IPCAPPCONTEXT* context = appContext();
  return context == nullptr || context->IsCloudLoggedIn() == 0;
}

QString ShellGlobals::errorText(int32_t number) {
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  if (context == nullptr) return QString();
  // Zeroed first, so a fetch that writes nothing yields an empty text; the last byte is set again
  // below to end a text that fills the buffer.
  char text[512] = {};
  context->FetchErrorMessage(text, nullptr, nullptr, number);
  text[sizeof(text) - 1] = '\0';
  return QString::fromUtf8(text);
}

namespace {

// Qt's connect by name wants a slot marked as one ("1" in front, as SLOT()
// writes it); callers may give the bare signature.
QByteArray SlotText(const char* slot) {
  QByteArray text(slot != nullptr ? slot : "");
  // "onReply(int)" becomes "1onReply(int)". A text from SLOT() already starts with a digit and
  // stays as it is, and an empty one stays empty.
  if (!text.isEmpty() && (text[0] < '0' || text[0] > '9')) text.prepend('1');
  return text;
}

}  // namespace

// The first argument, a number, is not used: the receiver gets the responses to other requests too
// and must pick out its own.
void ShellGlobals::connectMessageResponse(int32_t, QObject* receiver, const char* slot) {
  if (receiver == nullptr) return;
  // One connection serves every request of the receiver; the unique flag
  // keeps a repeated call from doubling it.
  QObject::connect(ShellGlobalsRecord()->eventBus(), SIGNAL(signalMessageResponse(int, int, int, qlonglong)),
                   receiver, SlotText(slot).constData(),
                   static_cast<Qt::ConnectionType>(Qt::AutoConnection | Qt::UniqueConnection));
}

void ShellGlobals::connectFullMessageResponse(int32_t, QObject* receiver, const char* slot) {
  if (receiver == nullptr) return;
  // Qt matches this signature as text at run time, so its spelling must stay equal to the signal's
  // declaration.
  QObject::connect(ShellGlobalsRecord()->eventBus(), SIGNAL(signalFullMessgaeResponse(QZMESSAGE)), receiver,
                   SlotText(slot).constData(),
                   static_cast<Qt::ConnectionType>(Qt::AutoConnection | Qt::UniqueConnection));
}

// True only when the newest version is known and its recorded download still exists in the data
// folder. outPath may be null for a mere check; otherwise it needs room for 260 bytes.
bool ShellGlobals::findDownloadedInstaller(char* outPath) {
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  if (context == nullptr) return false;
  QZWNewestVersionInfo_s block{};
  context->GetNewestVersionInfo(&block);  // a copy: the executor may write the block meanwhile
  const QZWNewestVersionInfo_s* newest = &block;
  if (newest->versionName[0] == '\0') return false;
  int32_t code = 0;
  char name[IPC_APP_VERSION_NAME_BYTES] = {}, fileName[IPC_INSTALLER_NAME_BYTES] = {}, md5[IPC_MD5_TEXT_BYTES] = {};
  if (context->GetAppVersionDownload(&code, name, sizeof(name), fileName, sizeof(fileName), md5, sizeof(md5)) != 0)
    return false;
  // The file name must contain the newest version's name: with "2.1" as the newest, a stored
  // "Setup_2.0.exe" is passed over.
  if (fileName[0] == '\0' || strstr(fileName, newest->versionName) == nullptr) return false;
  // A stored name is a file of the data folder, never a path elsewhere.
  if (strchr(fileName, '/') != nullptr || strchr(fileName, '\\') != nullptr || strcmp(fileName, "..") == 0)
    return false;
  char folder[260];
  if (GetSpecialFolderPath(folder, SHELL_DATA_SUBFOLDER, PLAT_CSIDL_APPDATA) != 0) return false;
  QString path = QString::fromUtf8(folder) + QString::fromUtf8(fileName);
  QByteArray bytes = path.toUtf8();
  // The limit leaves room for the terminator: at most 259 bytes of path, and the copy below takes
  // one byte more than the size to include it.
  if (!QFile::exists(path) || bytes.size() >= 260) return false;
  if (outPath != nullptr) memcpy(outPath, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
  return true;
}

// The range is clamped to 1..65535 first. With 8100 and 8101 in use, a search from 8100 returns
// 8102; when first lies above last, the loop does not run.
int32_t FindFreePortInRange(int32_t first, int32_t last) {
  if (first < 1) first = 1;
  if (last > SHELL_LAST_PORT) last = SHELL_LAST_PORT;
  for (int32_t port = first; port <= last; ++port) {
    if (IPCUtils::IsLocalPortInUse(port) == 0) return port;
  }
  return -1;
}

int32_t FindFreeServerPort() {
  ShellGlobals* record = ShellGlobalsRecord();
  int32_t port = FindFreePortInRange(SHELL_FIRST_SERVER_PORT, SHELL_LAST_PORT);
  if (port < 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: no free port from %d to %d for the local server\n",
           SHELL_FIRST_SERVER_PORT, SHELL_LAST_PORT);
    // The record is given a port on this path too, so it does not keep one from an earlier search.
    record->setServerPort(SHELL_FIRST_SERVER_PORT);
    return -1;
  }
  record->setServerPort(port);
  return 0;
}

int ReadLanguageId(const QString& languageIni, const QString& setupIni) {
  bool opened = false;
  bool ok = false;
  int id = 0;
  const int rc = ShellReadLanguageIni(languageIni, &id);
  // Only a missing language file leads on to the setup file. One that is there but cannot be read
  // as an id gives 0.
  if (rc != PLAT_ERR_NOT_FOUND) return rc == PLAT_OK ? id : 0;
  QString line = ShellReadFirstLine(setupIni, &opened);
  if (!opened) return 0;
  // This file holds a decimal number: "1033" is 0x409, English in the table. An empty or overlong
  // line arrives as an empty text, fails to parse and gives 0.
  id = line.toInt(&ok, 10);
  return ok ? id : 0;
}

void LoadTranslation() {
  ShellInitResources();
  ShellGlobals* record = ShellGlobalsRecord();
  char folder[260] = {};
  GetSpecialFolderPath(folder, SHELL_DATA_SUBFOLDER, PLAT_CSIDL_APPDATA);
  QString languageIni = QString::fromUtf8(folder) + QStringLiteral("/Language.ini");
  QString setupIni = QCoreApplication::applicationDirPath() + QStringLiteral("/LanguageSetup.ini");
  int langId = ReadLanguageId(languageIni, setupIni);
  // Created once and then reused, so a later change of language loads into the same object.
  if (record->translator() == nullptr) record->setTranslator(new QTranslator(record->application()));
  QTranslator* translator = record->translator();
  if (!translator->load(ShellTranslationPath(langId))) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "CustoviaSystem:: translation of language 0x%04X not loaded\n", langId);
  }
  QCoreApplication::installTranslator(translator);
}

bool ShellInstallLanguage(int index) {
  ShellGlobals* record = ShellGlobalsRecord();
  // Owned by the application object, which a test's record may not name.
  if (record->translator() == nullptr) record->setTranslator(new QTranslator(QCoreApplication::instance()));
  QTranslator* translator = record->translator();
  // An index outside the table gives an empty path, which does not load.
  if (!translator->load(ShellLanguageFile(index))) return false;
  // Qt puts an installed translator in front again without looking for it:
  // installed on every showing of the window, the list would only grow.
  QCoreApplication::removeTranslator(translator);
  QCoreApplication::installTranslator(translator);
  return true;
}

// Needs the engine's data path, so it belongs after SetupAppContext, which also makes the cache
// folder. The doubled slashes count as one in a path.
int CopyAddressJson() {
  IPCAPPCONTEXT* context = ShellGlobalsRecord()->appContext();
  if (context == nullptr) return -1;
  QString target = QString::fromUtf8(context->GetDataPath()) + QStringLiteral("//cache//address.json");
  return CopyTextFile(QStringLiteral(":/Resources/Address/address.json"), target, QStringLiteral("UTF-8"));
}
