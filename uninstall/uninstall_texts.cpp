#include "uninstall/uninstall_texts.h"

#include <stddef.h>

namespace {

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

// Resource languages: dialogs 129, 130 and the string table; dialog 11103
// has these and a few more.
const uint16_t kMainLanguages[] = {1, 7, 9, 10, 12, 16, 17, 22, 25, 30, 31, 42, 1042, 1046, 2058, 3076};
const uint16_t kMessageLanguages[] = {1,  7,  9,  10, 12, 16, 17,   22,   25,   30,   31,  42,
                                      1042, 1046, 2058, 3076, 2, 5, 14, 21, 24, 27, 34, 2074};

uint16_t Pick(const uint16_t* langs, size_t n, uint16_t langId) {
  for (size_t i = 0; i < n; ++i)
    if (langs[i] == langId) return langs[i];
  uint16_t primary = langId & 0x3FF;
  for (size_t i = 0; i < n; ++i)  // the language-neutral resource first
    if (langs[i] == primary) return langs[i];
  for (size_t i = 0; i < n; ++i)
    if ((langs[i] & 0x3FF) == primary) return langs[i];
  return 9;
}

struct StringRow {
  int id;
  const char* text;
};

// English; every resource language holds these until it is translated.
const StringRow kStrings[] = {
    {135, "Uninstall Orvex Config Tool"},
    {136, "Orvex Config Tool is damaged. Please reinstall."},
    {137, "Uninstall Orvex Config Tool"},
    {138, "Orvex Config Tool is damaged. Please reinstall."},
    {140, "Orvex Config Tool is running. Are you sure you want to close the program and continue the "
          "installation?"},
};

struct CaptionRow {
  uint16_t lang;
  UninstallMessageCaptions captions;
};

const CaptionRow kCaptions[] = {
    {1, {"موافق", "إلغاء"}},          {2, {"ОК", "Отмяна"}},
    {5, {"OK", "Zrušit"}},            {7, {"Bestätigen", "Abbrechen"}},
    {9, {"OK", "Cancel"}},            {10, {"Confirmar", "Cancelar"}},
    {12, {"OK", "Annuler"}},          {14, {"OK", "Megszünteti"}},
    {16, {"OK", "Cancella"}},         {17, {"確認", "キャンセル"}},
    {21, {"OK", "Anuluj"}},           {22, {"OK", "Cancelar"}},
    {24, {"OK", "Anulare"}},          {25, {"Подтвердить", "Отмена"}},
    {27, {"OK", "Zrušiť"}},           {30, {"โอเค", "ยกเลิก"}},
    {31, {"TAMAM", "İptal Et"}},      {34, {"в порядку", "Скасувати"}},
    {42, {"Xác nhận", "Huỷ bỏ"}},     {1042, {"확인", "취소"}},
    {1046, {"OK", "Cancelar"}},       {2058, {"OK", "Cancelar"}},
    {2074, {"U redu", "Otkaži"}},     {3076, {"確認", "取消"}},
};

struct ConfirmRow {
  uint16_t lang;
  UninstallConfirmTexts texts;
};

const ConfirmRow kConfirm[] = {
    {1033, {"Uninstall", "Cancel",
            "Uninstalling will delete the local recordings. Please export your important recordings "
            "before uninstalling.\nAre you sure you want to uninstall the Orvex Config Tool?"}},
    {1026, {"Деинсталиране", "Отмяна",
            "Деинсталирането ще изтрие локалните записи. Моля, експортирайте вашите важни записи, "
            "преди да деинсталирате.\nСигурни ли сте, че искате да деинсталирате Orvex Config Tool?"}},
    {1029, {"Odinstalovat", "Zrušit",
            "Odinstalováním dojde k odstranění místních záznamů. Před odinstalováním exportujte "
            "důležité záznamy.\nOpravdu chcete odinstalovat aplikaci Orvex Config Tool?"}},
    {1036, {"Désinstaller", "Annuler",
            "La désinstallation supprimera les enregistrements locaux. Veuillez s'il vous plaît "
            "exporter vos enregistrements importants avant de désinstaller. \n Etes-vous sûr de "
            "vouloir désinstaller Orvex Config Tool ?"}},
    {1038, {"Eltávolítás", "Megszünteti",
            "Az eltávolítás törli a helyi felvételeket. Kérjük, az eltávolítás előtt exportálja a "
            "fontos felvételeket.\nSzüksége van a Orvex Config Tool eltávolítására?"}},
    {1040, {"Disinstalla", "Cancella",
            "La disinstallazione eliminerà le registrazioni locali. Esportare le registrazioni "
            "importanti prima della disinstallazione.  NSei sicuro di voler disinstallare Orvex "
            "Config Tool?"}},
    {1041, {"アンインストール", "キャンセル",
            "アンインストールするとローカルの記録が削除されます。アンインストールする前に、重要な記"
            "録をエクスポートしてください。\nOrvex Config Toolへようこそをアンインストールしてもよ"
            "ろしいですか？"}},
    {1042, {"제거", "취소",
            "제거하면 로컬 녹화가 삭제됩니다. 제거하기 전에 중요한 녹화를 내보내십시오. \n Orvex "
            "Config Tool를 제거 하시겠습니까?"}},
    {1045, {"Odinstaluj", "Anuluj",
            "Odinstalowanie spowoduje usunięcie lokalnych nagrań. Proszę wyeksportować ważne "
            "nagrania przed odinstalowaniem. \n Czy na pewno chcesz odinstalować program Orvex "
            "Config Tool?"}},
    {1046, {"Desinstalar", "Cancelar",
            "A desinstalação excluirá as gravações locais. Exporte suas gravações importantes antes "
            "de desinstalar.  NTem certeza de que deseja desinstalar o Orvex Config Tool?"}},
    {1048, {"Dezinstalează", "Anulează",
            "Dezinstalarea va șterge înregistrările locale. Te rugăm să exporți înregistrările "
            "importante înainte de dezinstalare. \nEști sigur că vrei să dezinstalezi Orvex Config "
            "Tool?"}},
    {1049, {"Удалить", "Отмена",
            "Удаление Orvex Config Tool приведёт к удалению локальных записей. Экспортируйте "
            "важные записи перед удалением.\nВы уверены, что хотите удалить Orvex Config Tool?"}},
    {1051, {"Odinštalovať", "Zrušiť",
            "Po odinštalovaní sa odstránia lokálne nahrávky. Pred odinštalovaním exportujte svoje "
            "dôležité nahrávky.\nNaozaj chcete odinštalovať Orvex Config Tool?"}},
    {1054, {"ถอนการติดตั้ง", "ยกเลิก",
            "การยกเลิกการติดตั้งจะทำการลบการบันทึกภายในทั้งหมด "
            "กรุณาส่งออกไฟล์การบันทึกสำคัญก่อนทำการยกเลิกการติดตั้ง\n "
            "คุณแน่ใจหรือไม่ที่จะยกเลิกการติดตั้ง Orvex Config Tool?"}},
    {1055, {"Kaldır", "İptal Et",
            "Kaldırma, yerel kayıtları silecektir. Lütfen kaldırmadan önce önemli kayıtlarınızı dışa "
            "aktarın.\n Orvex Config Tool'ı kaldırmak istediğinizden emin misiniz?"}},
    {1058, {"Видалити", "Скасувати",
            "Видалення призведе до видалення локальних записів. Експортуйте важливі записи перед "
            "видаленням.\nВи впевнені, що бажаєте видалити Orvex Config Tool?"}},
    {1066, {"Gỡ cài đặt", "Huỷ bỏ",
            "Gỡ cài đặt sẽ xóa các bản ghi cục bộ. Vui lòng xuất các bản ghi quan trọng của bạn "
            "trước khi gỡ cài đặt.\nBạn có chắc chắn muốn gỡ cài đặt Orvex Config Tool không?"}},
    {2058, {"Desinstalar", "Cancelar",
            "La desinstalación eliminará las grabaciones locales. Exporte sus grabaciones "
            "importantes antes de desinstalarlas. \n ¿Está seguro de que desea desinstalar Orvex "
            "Config Tool?"}},
    {2070, {"Desinstalar", "Cancelar",
            "A desinstalação eliminará as gravações locais. Por favor, exporte as suas gravações "
            "importantes antes de desinstalar.n Tem a certeza de que pretende desinstalar o de Orvex "
            "Config Tool?"}},
    {2074, {"Deinstaliraj", "Otkaži",
            "Deinstalacija će izbrisati lokalne snimke. Izvezite važne snimke pre deinstalacije.\nDa "
            "li ste sigurni da želite da deinstalirate Orvex Config Tool?"}},
    {3076, {"卸載", "取消",
            "卸載將刪除本地錄製，請在卸載前匯出您的重要錄製。\n您確定要卸載 Orvex Config Tool 嗎?"}},
    {3079, {"Deinstallieren", "Abbrechen",
            "Durch die Deinstallation werden die lokalen Aufzeichnungen gelöscht. Bitte exportieren "
            "Sie Ihre wichtigen Aufzeichnungen vor der Deinstallation. \nSind Sie sicher, dass Sie "
            "den Orvex Config Tool deinstallieren möchten?"}},
    {3082, {"Desinstalar", "Cancelar",
            "La desinstalación eliminará las grabaciones locales. Exportar las grabaciones "
            "importantes antes de desinstalar.\n¿Seguro de desinstalar Orvex Config Tool?"}},
    {5121, {"الغاء التثبيت", "إلغاء",
            "سيؤدي إلغاء التثبيت إلى حذف التسجيلات المحلية. يرجى تصدير تسجيلاتك المهمة قبل إلغاء "
            "التثبيت.\nهل أنت متأكد أنك تريد إلغاء تثبيت Orvex Config Tool؟"}},
};

struct DoneRow {
  uint16_t lang;
  UninstallDoneTexts texts;
};

const DoneRow kDone[] = {
    {1033, {"Uninstallation complete. Click Close to exit.", "Close"}},
    {1026, {"Деинсталирането е завършено. Щракнете върху Затвори, за да излезете.", "Затворете"}},
    {1029, {"Odinstalace dokončena. Klikněte na Zavřít pro ukončení.", "Zavřít"}},
    {1036, {"Désinstallation terminée. Cliquez sur Fermer pour quitter.", "proche"}},
    {1038, {"Az eltávolítás befejeződött. Kattintson a Bezárás gombra a kilépéshez.", "Bezárás"}},
    {1040, {"Disinstallazione completa. Fate clic su Chiudi per uscire.", "Vicino"}},
    {1041, {"アンインストールが完了しました。終了するには閉じるをクリックします。", "閉じる"}},
    {1042, {"제거가 완료되었습니다. 종료하려면 닫기를 클릭합니다.", "닫기"}},
    {1045, {"Odinstalowanie zakończone. Kliknij Zamknij, aby wyjść.", "Zamknij"}},
    {1046, {"Desinstalação concluída. Clique em Fechar para sair.", "Fechar"}},
    {1048, {"Dezinstalare finalizată. Apasă pe Închidere pentru a ieși.", "Închide"}},
    {1049, {"Удаление завершено. Для выхода нажмите Закрыть.", "Закрыть"}},
    {1051, {"Odinštalovanie je dokončené. Kliknutím na tlačidlo Zatvoriť ukončíte proces.", "Zavrieť"}},
    {1054, {"การถอนการติดตั้งเสร็จสมบูรณ์ คลิกปิดเพื่อออก", "ปิด"}},
    {1055, {"Kaldırma işlemi tamamlandı. Çıkmak için Kapat'ı tıklayın.", "Kapat"}},
    {1058, {"Видалення завершено. Натисніть Закрити, щоб вийти.", "Закрити"}},
    {1066, {"Gỡ cài đặt hoàn tất. Nhấp vào Đóng để thoát.", "Đóng"}},
    {2058, {"Desinstalación completa. Haga clic en Cerrar para salir.", "Cerrar"}},
    {2070, {"Desinstalação completa. Clique em Fechar para sair.", "Fechar"}},
    {2074, {"Deinstalacija je završena. Kliknite na Zatvori da izađete.", "Zatvoriti"}},
    {3076, {"卸載完成。按下關閉以退出。", "關閉"}},
    {3079, {"Deinstallation abgeschlossen. Klicken Sie zum Beenden auf Schließen.", "Schließen"}},
    {3082, {"Desinstalación completa. Pulsar en Cerrar para salir.", "Cerca"}},
    {5121, {"تمت عملية الإزالة. انقر فوق إغلاق للخروج.", "قريب"}},
};

// Said instead of the completion sentence when something was left behind
// (English until it is translated).
const char kDoneFailed[] =
    "Uninstallation finished, but some items could not be removed. Click Close to exit.";

}  // namespace

uint16_t UninstallResourceLanguage(int dialog, uint16_t langId) {
  if (dialog == UNINSTALL_DLG_MESSAGE) return Pick(kMessageLanguages, COUNT(kMessageLanguages), langId);
  return Pick(kMainLanguages, COUNT(kMainLanguages), langId);
}

std::string UninstallLoadString(int id, uint16_t /*langId*/) {
  // Every resource language holds the English strings for now, so the
  // language picked does not change the text.
  for (const auto& row : kStrings)
    if (row.id == id) return row.text;
  return "";
}

UninstallMessageCaptions UninstallMessageCaptionsFor(uint16_t langId) {
  uint16_t lang = UninstallResourceLanguage(UNINSTALL_DLG_MESSAGE, langId);
  for (const auto& row : kCaptions)
    if (row.lang == lang) return row.captions;
  return kCaptions[4].captions;
}

UninstallConfirmTexts UninstallConfirmTextsFor(uint16_t langId) {
  for (const auto& row : kConfirm)
    if (row.lang == langId) return row.texts;
  return kConfirm[0].texts;
}

UninstallDoneTexts UninstallDoneTextsFor(uint16_t langId, bool failed) {
  UninstallDoneTexts t = kDone[0].texts;
  for (const auto& row : kDone)
    if (row.lang == langId) t = row.texts;
  if (failed) t.sentence = kDoneFailed;
  return t;
}

const char* UninstallTemplateText(int dialog, int control) {
  struct Row {
    int dialog, control;
    const char* text;
  };
  static const Row rows[] = {
      {129, 1002, "Uninstall"},
      {129, 1001, "Cancel"},
      {129, 1000, "logo"},
      {129, 1014, "Uninstall Orvex Config Tool"},
      {129, 1005,
       "Uninstalling will delete the local recordings. Please export your important recordings "
       "before uninstalling.\nAre you sure you want to uninstall the Orvex Config Tool?"},
      {130, 1000, "Logo"},
      {130, 1010, "0%"},
      {130, 1011, "Close"},
      {130, 1009, "Installing..."},
      {130, 1013, "Static"},
      {130, 1012, "Uninstalled."},
      {11103, 1, "OK"},
      {11103, 2, "Cancel"},
      {11103, 1112, "Notifications"},
      {11103, 1114, "Upgrade"},
  };
  for (const auto& r : rows)
    if (r.dialog == dialog && r.control == control) return r.text;
  return "";
}
