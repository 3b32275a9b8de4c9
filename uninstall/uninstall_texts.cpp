/*
 * Holds the uninstaller's wording in constant tables and picks the row for an interface language.
 * Resource texts go through Pick, which narrows a LANGID to one of the languages a dialog has, and
 * the result is then looked up in kStrings or kCaptions. The confirmation and completion tables
 * skip that step and compare the full LANGID. Each language lookup ends in an English row when
 * nothing matches, so callers get a text for any LANGID. The structs handed out hold pointers to
 * string literals, which stay valid for the whole run and must not be freed.
 */
#include "uninstall/uninstall_texts.h"

#include <stddef.h>

namespace {

// Works only on a real array, not on a pointer. Pick receives its list as a pointer, so the count
// has to be taken by the caller, where the array type is still known: 16 for kMainLanguages and 24
// for kMessageLanguages.
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

// Resource languages: dialogs 129, 130 and the string table; dialog 11103
// has these and a few more.
const uint16_t kMainLanguages[] = {1, 7, 9, 10, 12, 16, 17, 22, 25, 30, 31, 42, 1042, 1046, 2058, 3076};
// Each value here needs a row in kCaptions, and each value of kMainLanguages a row in kStrings,
// because Pick's result is used as the key into those tables. A language added to a list alone
// would be picked and then shown in English.
const uint16_t kMessageLanguages[] = {1,  7,  9,  10, 12, 16, 17,   22,   25,   30,   31,  42,
                                      1042, 1046, 2058, 3076, 2, 5, 14, 21, 24, 27, 34, 2074};

// Tries three passes from the closest match to the loosest, then English. With kMainLanguages,
// 1046 is found as it is, 2070 becomes 22 in the second pass, 2052 becomes 3076 in the third, and
// 1030 matches nothing and becomes 9. The result is thus an entry of the list or 9, and both lists
// contain 9.
uint16_t Pick(const uint16_t* langs, size_t n, uint16_t langId) {
  for (size_t i = 0; i < n; ++i)
    if (langs[i] == langId) return langs[i];
  // A LANGID keeps the primary language in its low ten bits and the regional variant above them,
  // so 1036 (1024 + 12) gives 12 and 3082 (3072 + 10) gives 10.
  uint16_t primary = langId & 0x3FF;
  for (size_t i = 0; i < n; ++i)  // the language-neutral resource first
    if (langs[i] == primary) return langs[i];
  // Reached when the list has no neutral entry for the language, only a regional one. 1028 has
  // primary language 4, and so does 3076 (3072 + 4), so 3076 is picked. If several regional
  // entries shared a primary language, the first in the list would win, which makes the list order
  // matter here.
  for (size_t i = 0; i < n; ++i)
    if ((langs[i] & 0x3FF) == primary) return langs[i];
  // Neutral English, the value used in the resource tables; the exact-match tables below carry
  // English as 1033 instead.
  return 9;
}

// One row answers five string ids: title and damaged each serve two ids, so a change to either
// text shows under both.
struct StringRow {
  uint16_t lang;  // the resource language
  const char* title;    // 135 and 137
  const char* damaged;  // 136 and 138
  const char* running;  // 140
};

// The string table of each resource language of dialogs 129 and 130.
const StringRow kStrings[] = {
    {9, "Uninstall Orvex Config Tool", "Orvex Config Tool is damaged. Please reinstall.",
     "Orvex Config Tool is running. Are you sure you want to close the program and continue the installation?"},
    {1, "إلغاء تثبيت Orvex Config Tool", "Orvex Config Tool تالف. يرجى إعادة التثبيت.",
     "Orvex Config Tool قيد التشغيل. هل أنت متأكد أنك تريد إغلاق البرنامج ومتابعة التثبيت؟"},
    {7, "Orvex Config Tool deinstallieren", "Orvex Config Tool ist beschädigt. Bitte installieren Sie es neu.",
     "Orvex Config Tool wird ausgeführt. Möchten Sie das Programm wirklich schließen und die Installation "
     "fortsetzen?"},
    {10, "Desinstalar Orvex Config Tool", "Orvex Config Tool está dañado. Vuelva a instalarlo.",
     "Orvex Config Tool se está ejecutando. ¿Seguro que desea cerrar el programa y continuar con la "
     "instalación?"},
    {12, "Désinstaller Orvex Config Tool", "Orvex Config Tool est endommagé. Veuillez le réinstaller.",
     "Orvex Config Tool est en cours d'exécution. Voulez-vous vraiment fermer le programme et poursuivre "
     "l'installation ?"},
    {16, "Disinstalla Orvex Config Tool", "Orvex Config Tool è danneggiato. Reinstallalo.",
     "Orvex Config Tool è in esecuzione. Chiudere il programma e continuare l'installazione?"},
    {17, "Orvex Config Tool のアンインストール", "Orvex Config Tool が破損しています。再インストールしてください。",
     "Orvex Config Tool は実行中です。プログラムを閉じてインストールを続行しますか？"},
    {22, "Desinstalar o Orvex Config Tool", "O Orvex Config Tool está danificado. Volte a instalá-lo.",
     "O Orvex Config Tool está em execução. Tem a certeza de que pretende fechar o programa e continuar a "
     "instalação?"},
    {25, "Удаление Orvex Config Tool", "Orvex Config Tool повреждён. Переустановите программу.",
     "Orvex Config Tool запущен. Вы действительно хотите закрыть программу и продолжить установку?"},
    {30, "ถอนการติดตั้ง Orvex Config Tool", "Orvex Config Tool เสียหาย โปรดติดตั้งใหม่",
     "Orvex Config Tool กำลังทำงานอยู่ คุณแน่ใจหรือไม่ว่าต้องการปิดโปรแกรมและดำเนินการติดตั้งต่อ"},
    {31, "Orvex Config Tool'u Kaldır", "Orvex Config Tool hasar görmüş. Lütfen yeniden yükleyin.",
     "Orvex Config Tool çalışıyor. Programı kapatıp kuruluma devam etmek istediğinizden emin misiniz?"},
    {42, "Gỡ cài đặt Orvex Config Tool", "Orvex Config Tool bị hỏng. Vui lòng cài đặt lại.",
     "Orvex Config Tool đang chạy. Bạn có chắc chắn muốn đóng chương trình và tiếp tục cài đặt không?"},
    {1042, "Orvex Config Tool 제거", "Orvex Config Tool이 손상되었습니다. 다시 설치하십시오.",
     "Orvex Config Tool이 실행 중입니다. 프로그램을 닫고 설치를 계속하시겠습니까?"},
    {1046, "Desinstalar o Orvex Config Tool", "O Orvex Config Tool está danificado. Reinstale-o.",
     "O Orvex Config Tool está em execução. Tem certeza de que deseja fechar o programa e continuar a "
     "instalação?"},
    {2058, "Desinstalar Orvex Config Tool", "Orvex Config Tool está dañado. Vuelva a instalarlo.",
     "Orvex Config Tool se está ejecutando. ¿Está seguro de que desea cerrar el programa y continuar con la "
     "instalación?"},
    {3076, "卸載 Orvex Config Tool", "Orvex Config Tool 已損壞，請重新安裝。",
     "Orvex Config Tool 正在執行。確定要關閉程式並繼續安裝嗎？"},
};

// Keyed by resource language as Pick returns it, mostly a bare primary language such as 7, and a
// full LANGID only where a regional resource exists, such as 2058.
struct CaptionRow {
  uint16_t lang;
  UninstallMessageCaptions captions;
};

// The English row must stay at index 4, after 1, 2, 5 and 7, because UninstallMessageCaptionsFor
// falls back to kCaptions[4]. A new row placed before it would shift that index and turn the
// fall-back into another language.
const CaptionRow kCaptions[] = {
    {1, {"موافق", "إلغاء"}},          {2, {"ОК", "Отмяна"}},
    {5, {"OK", "Zrušit"}},            {7, {"Bestätigen", "Abbrechen"}},
    {9, {"OK", "Cancel"}},            {10, {"Confirmar", "Cancelar"}},
    {12, {"OK", "Annuler"}},          {14, {"OK", "Mégse"}},
    {16, {"OK", "Annulla"}},         {17, {"確認", "キャンセル"}},
    {21, {"OK", "Anuluj"}},           {22, {"OK", "Cancelar"}},
    {24, {"OK", "Anulare"}},          {25, {"Подтвердить", "Отмена"}},
    {27, {"OK", "Zrušiť"}},           {30, {"โอเค", "ยกเลิก"}},
    {31, {"Tamam", "İptal Et"}},      {34, {"OK", "Скасувати"}},
    {42, {"Xác nhận", "Huỷ bỏ"}},     {1042, {"확인", "취소"}},
    {1046, {"OK", "Cancelar"}},       {2058, {"OK", "Cancelar"}},
    {2074, {"U redu", "Otkaži"}},     {3076, {"確認", "取消"}},
};

// Keyed by the full LANGID, unlike the two tables above: English is 1033 here, not 9. A bare
// primary language used as a key would never equal a regional LANGID.
struct ConfirmRow {
  uint16_t lang;
  UninstallConfirmTexts texts;
};

// The first row has to stay English, since it is the fall-back. There is no step by primary
// language: 3084 (primary language 12) has no row and gets the English confirmation, while the
// string table still gives it the French title through Pick. In each sentence the line break
// separates the warning about the recordings from the question.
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
            "La désinstallation supprimera les enregistrements locaux. Veuillez "
            "exporter vos enregistrements importants avant de désinstaller.\nVoulez-vous vraiment "
            "désinstaller Orvex Config Tool ?"}},
    {1038, {"Eltávolítás", "Mégse",
            "Az eltávolítás törli a helyi felvételeket. Kérjük, az eltávolítás előtt exportálja a "
            "fontos felvételeket.\nBiztosan eltávolítja az Orvex Config Tool programot?"}},
    {1040, {"Disinstalla", "Annulla",
            "La disinstallazione eliminerà le registrazioni locali. Esportare le registrazioni "
            "importanti prima della disinstallazione.\nDisinstallare Orvex "
            "Config Tool?"}},
    {1041, {"アンインストール", "キャンセル",
            "アンインストールするとローカルの記録が削除されます。アンインストールする前に、重要な記"
            "録をエクスポートしてください。\nOrvex Config Toolをアンインストールしてもよ"
            "ろしいですか？"}},
    {1042, {"제거", "취소",
            "제거하면 로컬 녹화가 삭제됩니다. 제거하기 전에 중요한 녹화를 내보내십시오.\nOrvex "
            "Config Tool을(를) 제거하시겠습니까?"}},
    {1045, {"Odinstaluj", "Anuluj",
            "Odinstalowanie spowoduje usunięcie lokalnych nagrań. Proszę wyeksportować ważne "
            "nagrania przed odinstalowaniem.\nCzy na pewno chcesz odinstalować program Orvex "
            "Config Tool?"}},
    {1046, {"Desinstalar", "Cancelar",
            "A desinstalação excluirá as gravações locais. Exporte suas gravações importantes antes "
            "de desinstalar.\nTem certeza de que deseja desinstalar o Orvex Config Tool?"}},
    {1048, {"Dezinstalează", "Anulează",
            "Dezinstalarea va șterge înregistrările locale. Te rugăm să exporți înregistrările "
            "importante înainte de dezinstalare.\nEști sigur că vrei să dezinstalezi Orvex Config "
            "Tool?"}},
    {1049, {"Удалить", "Отмена",
            "Удаление Orvex Config Tool приведёт к удалению локальных записей. Экспортируйте "
            "важные записи перед удалением.\nВы уверены, что хотите удалить Orvex Config Tool?"}},
    {1051, {"Odinštalovať", "Zrušiť",
            "Po odinštalovaní sa odstránia lokálne nahrávky. Pred odinštalovaním exportujte svoje "
            "dôležité nahrávky.\nNaozaj chcete odinštalovať Orvex Config Tool?"}},
    {1054, {"ถอนการติดตั้ง", "ยกเลิก",
            "การยกเลิกการติดตั้งจะทำการลบการบันทึกภายในทั้งหมด "
            "กรุณาส่งออกไฟล์การบันทึกสำคัญก่อนทำการยกเลิกการติดตั้ง\n"
            "คุณแน่ใจหรือไม่ที่จะยกเลิกการติดตั้ง Orvex Config Tool?"}},
    {1055, {"Kaldır", "İptal Et",
            "Kaldırma, yerel kayıtları silecektir. Lütfen kaldırmadan önce önemli kayıtlarınızı dışa "
            "aktarın.\nOrvex Config Tool'u kaldırmak istediğinizden emin misiniz?"}},
    {1058, {"Видалити", "Скасувати",
            "Видалення призведе до видалення локальних записів. Експортуйте важливі записи перед "
            "видаленням.\nВи впевнені, що бажаєте видалити Orvex Config Tool?"}},
    {1066, {"Gỡ cài đặt", "Huỷ bỏ",
            "Gỡ cài đặt sẽ xóa các bản ghi cục bộ. Vui lòng xuất các bản ghi quan trọng của bạn "
            "trước khi gỡ cài đặt.\nBạn có chắc chắn muốn gỡ cài đặt Orvex Config Tool không?"}},
    {2058, {"Desinstalar", "Cancelar",
            "La desinstalación eliminará las grabaciones locales. Exporte sus grabaciones "
            "importantes antes de desinstalar.\n¿Está seguro de que desea desinstalar Orvex "
            "Config Tool?"}},
    {2070, {"Desinstalar", "Cancelar",
            "A desinstalação eliminará as gravações locais. Por favor, exporte as suas gravações "
            "importantes antes de desinstalar.\nTem a certeza de que pretende desinstalar o Orvex "
            "Config Tool?"}},
    {2074, {"Deinstaliraj", "Otkaži",
            "Deinstalacija će izbrisati lokalne snimke. Izvezite važne snimke pre deinstalacije.\nDa "
            "li ste sigurni da želite da deinstalirate Orvex Config Tool?"}},
    {3076, {"卸載", "取消",
            "卸載將刪除本地錄製，請在卸載前匯出您的重要錄製。\n您確定要卸載 Orvex Config Tool 嗎?"}},
    {3079, {"Deinstallieren", "Abbrechen",
            "Durch die Deinstallation werden die lokalen Aufzeichnungen gelöscht. Bitte exportieren "
            "Sie Ihre wichtigen Aufzeichnungen vor der Deinstallation.\nMöchten Sie "
            "Orvex Config Tool wirklich deinstallieren?"}},
    {3082, {"Desinstalar", "Cancelar",
            "La desinstalación eliminará las grabaciones locales. Exporte las grabaciones "
            "importantes antes de desinstalar.\n¿Seguro que desea desinstalar Orvex Config Tool?"}},
    {5121, {"الغاء التثبيت", "إلغاء",
            "سيؤدي إلغاء التثبيت إلى حذف التسجيلات المحلية. يرجى تصدير تسجيلاتك المهمة قبل إلغاء "
            "التثبيت.\nهل أنت متأكد أنك تريد إلغاء تثبيت Orvex Config Tool؟"}},
};

// The failure sentence sits beside texts, not inside it, because callers get just one sentence and
// UninstallDoneTextsFor decides which.
struct DoneRow {
  uint16_t lang;
  UninstallDoneTexts texts;
  // Said instead of the completion sentence when something was left behind.
  const char* failed;
};

// The first row is the English fall-back here too. The table lists the same LANGIDs as kConfirm,
// and a language should be added to both, or the uninstaller would ask in one language and finish
// in English. Both sentences of a row name the button by its caption, so a changed caption has to
// be changed in three places.
const DoneRow kDone[] = {
    {1033, {"Uninstallation complete. Click Close to exit.", "Close"},
     "Uninstallation finished, but some items could not be removed. Click Close to exit."},
    {1026, {"Деинсталирането е завършено. Щракнете върху Затвори, за да излезете.", "Затвори"},
     "Деинсталирането завърши, но някои елементи не можаха да бъдат премахнати. Щракнете върху Затвори, за да "
     "излезете."},
    {1029, {"Odinstalace dokončena. Klikněte na Zavřít pro ukončení.", "Zavřít"},
     "Odinstalace skončila, ale některé položky nebylo možné odebrat. Klikněte na Zavřít pro ukončení."},
    {1036, {"Désinstallation terminée. Cliquez sur Fermer pour quitter.", "Fermer"},
     "Désinstallation achevée, mais certains éléments n'ont pas pu être supprimés. Cliquez sur Fermer pour "
     "quitter."},
    {1038, {"Az eltávolítás befejeződött. Kattintson a Bezárás gombra a kilépéshez.", "Bezárás"},
     "Az eltávolítás véget ért, de néhány elemet nem sikerült eltávolítani. Kattintson a Bezárás gombra a "
     "kilépéshez."},
    {1040, {"Disinstallazione completata. Fai clic su Chiudi per uscire.", "Chiudi"},
     "Disinstallazione terminata, ma non è stato possibile rimuovere alcuni elementi. Fai clic su Chiudi per "
     "uscire."},
    {1041, {"アンインストールが完了しました。終了するには閉じるをクリックします。", "閉じる"},
     "アンインストールは終了しましたが、一部の項目を削除できませんでした。終了するには閉じるをクリックします。"},
    {1042, {"제거가 완료되었습니다. 종료하려면 닫기를 클릭합니다.", "닫기"},
     "제거가 끝났지만 일부 항목을 제거하지 못했습니다. 종료하려면 닫기를 클릭합니다."},
    {1045, {"Odinstalowanie zakończone. Kliknij Zamknij, aby wyjść.", "Zamknij"},
     "Odinstalowywanie dobiegło końca, ale nie udało się usunąć niektórych elementów. Kliknij Zamknij, aby "
     "wyjść."},
    {1046, {"Desinstalação concluída. Clique em Fechar para sair.", "Fechar"},
     "A desinstalação terminou, mas alguns itens não puderam ser removidos. Clique em Fechar para sair."},
    {1048, {"Dezinstalare finalizată. Apasă pe Închide pentru a ieși.", "Închide"},
     "Dezinstalarea s-a încheiat, dar unele elemente nu au putut fi eliminate. Apasă pe Închide pentru a ieși."},
    {1049, {"Удаление завершено. Для выхода нажмите Закрыть.", "Закрыть"},
     "Удаление закончено, но некоторые элементы удалить не удалось. Для выхода нажмите Закрыть."},
    {1051, {"Odinštalovanie je dokončené. Kliknutím na tlačidlo Zavrieť ukončíte proces.", "Zavrieť"},
     "Odinštalovanie sa skončilo, ale niektoré položky sa nepodarilo odstrániť. Kliknutím na tlačidlo Zavrieť "
     "ukončíte proces."},
    {1054, {"การถอนการติดตั้งเสร็จสมบูรณ์ คลิกปิดเพื่อออก", "ปิด"},
     "การถอนการติดตั้งสิ้นสุดแล้ว แต่ไม่สามารถลบบางรายการได้ คลิกปิดเพื่อออก"},
    {1055, {"Kaldırma işlemi tamamlandı. Çıkmak için Kapat'ı tıklayın.", "Kapat"},
     "Kaldırma işlemi bitti, ancak bazı öğeler kaldırılamadı. Çıkmak için Kapat'ı tıklayın."},
    {1058, {"Видалення завершено. Натисніть Закрити, щоб вийти.", "Закрити"},
     "Видалення закінчено, але деякі елементи не вдалося видалити. Натисніть Закрити, щоб вийти."},
    {1066, {"Gỡ cài đặt hoàn tất. Nhấp vào Đóng để thoát.", "Đóng"},
     "Đã gỡ cài đặt xong nhưng không thể xóa một số mục. Nhấp vào Đóng để thoát."},
    {2058, {"Desinstalación completa. Haga clic en Cerrar para salir.", "Cerrar"},
     "La desinstalación terminó, pero no se pudieron eliminar algunos elementos. Haga clic en Cerrar para "
     "salir."},
    {2070, {"Desinstalação completa. Clique em Fechar para sair.", "Fechar"},
     "A desinstalação terminou, mas não foi possível remover alguns itens. Clique em Fechar para sair."},
    {2074, {"Deinstalacija je završena. Kliknite na Zatvori da izađete.", "Zatvori"},
     "Deinstalacija se okončala, ali neke stavke nije bilo moguće ukloniti. Kliknite na Zatvori da izađete."},
    {3076, {"卸載完成。按下關閉以退出。", "關閉"}, "卸載已結束，但部分項目無法移除。按下關閉以退出。"},
    {3079, {"Deinstallation abgeschlossen. Klicken Sie zum Beenden auf Schließen.", "Schließen"},
     "Deinstallation beendet, einige Elemente konnten jedoch nicht entfernt werden. Klicken Sie zum Beenden auf "
     "Schließen."},
    {3082, {"Desinstalación completa. Pulse Cerrar para salir.", "Cerrar"},
     "La desinstalación ha terminado, pero no se han podido eliminar algunos elementos. Pulse Cerrar para "
     "salir."},
    {5121, {"تمت عملية الإزالة. انقر فوق إغلاق للخروج.", "إغلاق"},
     "انتهت عملية الإزالة، ولكن تعذرت إزالة بعض العناصر. انقر فوق إغلاق للخروج."},
};

}  // namespace

// Every dialog id other than UNINSTALL_DLG_MESSAGE uses the shorter list. The same LANGID can
// therefore give different answers: 1026 becomes 2 for the message dialog, but 9 for the others,
// whose list has no entry with primary language 2.
uint16_t UninstallResourceLanguage(int dialog, uint16_t langId) {
  if (dialog == UNINSTALL_DLG_MESSAGE) return Pick(kMessageLanguages, COUNT(kMessageLanguages), langId);
  return Pick(kMainLanguages, COUNT(kMainLanguages), langId);
}

// Two steps: the LANGID is narrowed to a resource language, then the id selects a column of that
// row. For langId 3079 and UNINSTALL_IDS_DAMAGED, Pick gives 7 and the German damaged text is
// returned.
std::string UninstallLoadString(int id, uint16_t langId) {
  // The enquiry dialog's id stands for the string table, which has the same languages as dialogs
  // 129 and 130. Using the message dialog's id could give a language that kStrings has no row for,
  // such as 2.
  uint16_t lang = UninstallResourceLanguage(UNINSTALL_DLG_ENQUIRE, langId);
  // Starting on the English row means row is valid even when the loop finds nothing, so the switch
  // needs no null check. The English row must stay first for this.
  const StringRow* row = &kStrings[0];
  for (const auto& r : kStrings)
    if (r.lang == lang) row = &r;
  switch (id) {
    case UNINSTALL_IDS_PROGRESS_TITLE:
    case UNINSTALL_IDS_PROGRESS_TITLE2:
      return row->title;
    case UNINSTALL_IDS_DAMAGED:
    case UNINSTALL_IDS_DAMAGED2:
      return row->damaged;
    case UNINSTALL_IDS_TOOL_RUNNING:
      return row->running;
    // An unknown id gives an empty string, which a caller can't tell from a text that is empty,
    // but can still use without a check.
    default:
      return "";
  }
}

// Uses the longer list, so captions exist in languages the string table lacks: 1029 gets the Czech
// captions through 5, while UninstallLoadString falls back to English for it.
UninstallMessageCaptions UninstallMessageCaptionsFor(uint16_t langId) {
  uint16_t lang = UninstallResourceLanguage(UNINSTALL_DLG_MESSAGE, langId);
  for (const auto& row : kCaptions)
    if (row.lang == lang) return row.captions;
  // Pick returns only languages that have a row today, so this is reached only if
  // kMessageLanguages gains an entry without captions.
  return kCaptions[4].captions;
}

// Compares the LANGID as given, so the caller should pass the full value and not the result of
// UninstallResourceLanguage: 12 would miss the French row, which is stored under 1036.
UninstallConfirmTexts UninstallConfirmTextsFor(uint16_t langId) {
  for (const auto& row : kConfirm)
    if (row.lang == langId) return row.texts;
  return kConfirm[0].texts;
}

// Picks the row by exact LANGID, with English as the starting value, then chooses between its two
// sentences. For 1036 with failed set, the result is the French failure sentence with the caption
// "Fermer".
UninstallDoneTexts UninstallDoneTextsFor(uint16_t langId, bool failed) {
  const DoneRow* row = &kDone[0];
  for (const auto& r : kDone)
    if (r.lang == langId) row = &r;
  // A copy, because the table is constant and the sentence may be replaced. The close caption is
  // kept either way, as both sentences refer to it.
  UninstallDoneTexts t = row->texts;
  if (failed) t.sentence = row->failed;
  return t;
}

// Looks up a control's text by dialog and control together. It takes no language, so translated
// texts have to come from the other functions.
const char* UninstallTemplateText(int dialog, int control) {
  struct Row {
    int dialog, control;
    const char* text;
  };
  // Control ids are unique only within a dialog: 1000 appears under 129 as "logo" and under 130 as
  // "Logo", so matching on the control alone would return the wrong dialog's text.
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
  // An unlisted pair gives an empty string instead of null, so the result can be passed on as a C
  // string without a check.
  return "";
}
