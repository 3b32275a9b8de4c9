<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>AccountWelcomePageWidget</name>
    <message>
        <source>AccountWelcomePageWidget</source>
        <translation>AccountWelcomePageWidget</translation>
    </message>
    <message>
        <source>Welcome to Orvex VMS</source>
        <translation>Welcome to Orvex VMS</translation>
    </message>
    <message>
        <source>Orvex VMS PC Client helps you to view live video, play recordings, and manage devices.&#10;&#10;Log in with your Korvat ID (Email) to remotely control and manage your devices.</source>
        <translation>Orvex VMS PC Client helps you to view live video, play recordings, and manage devices.&#10;&#10;Log in with your Korvat ID (Email) to remotely control and manage your devices.</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Log In</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Not Now</translation>
    </message>
</context>
<context>
    <name>CustoviaSystem</name>
    <message>
        <source>KORVAT安防系统</source>
        <translation>Orvex Config Tool</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>System Settings</source>
        <translation>System Settings</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Orvex Config Tool</source>
        <translation>Orvex Config Tool</translation>
    </message>
</context>
<context>
    <name>EvidenceDownloadSuccessDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Download Success</source>
        <translation>Download Success</translation>
    </message>
    <message>
        <source>close</source>
        <translation>close</translation>
    </message>
    <message>
        <source>文件已经保存到：</source>
        <translation>The file has been saved to:</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ExitWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Are you sure you want to exit the program?</source>
        <translation>Are you sure you want to exit the program?</translation>
    </message>
    <message>
        <source>Minimize to tray</source>
        <translation>Minimize to tray</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>IPCStringConstant</name>
    <message>
        <source>IPCAPP_NAME_CN</source>
        <translation>Orvex Config Tool</translation>
    </message>
    <message>
        <source>IPCAPP_APP_RUNNING</source>
        <translation>The program is running.</translation>
    </message>
    <message>
        <source>IPCAPP_FONT_NAME</source>
        <translation>Orvex Config Tool</translation>
    </message>
    <message>
        <source>IPCAPP_APP_RUNNING_NOTICE</source>
        <translation>Only one copy of Orvex Config Tool runs at a time; the running copy has been brought to the front.</translation>
    </message>
    <message>
        <source>IPCAPP_ENGINE_START_FAILED</source>
        <translation>The program could not start and will close. Please start it again.</translation>
    </message>
    <message>
        <source>INITIALIZING</source>
        <translation>Initializing...Please wait</translation>
    </message>
    <message>
        <source>TRAYICON_QUIT</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>CLOSE_WIDGET_LABEL</source>
        <translation>Are you sure you want to exit the program?</translation>
    </message>
    <message>
        <source>CLOSE_WIDGET_CHECKBOX_NAME</source>
        <translation>Minimize to tray</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_ADD_SCHEDULE_CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_NET_SET_IPEMPTYERROR</source>
        <translation>Required.</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_NET_SET_IPERROR</source>
        <translation>Invalid IP.</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_NET_SET_IPSTARTERROR</source>
        <translation>End IP should not be smaller than Start IP.</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_NET_SET_IPRANGENUM</source>
        <translation>IP Range (%1)</translation>
    </message>
    <message>
        <source>PARAM_INVALID</source>
        <translation>Invalid parameter.</translation>
    </message>
    <message>
        <source>CONNECTION_TIME_OUT</source>
        <translation>Connection time out.</translation>
    </message>
    <message>
        <source>QESC_INTERNAL_ERROR</source>
        <translation>Qesc internal error.</translation>
    </message>
    <message>
        <source>EVIDENCE_NAME_DUPLICATED</source>
        <translation>The evidence name already exists.</translation>
    </message>
    <message>
        <source>EVIDENCE_REACHED_LIMIT</source>
        <translation>The amount of evidence exceeds the limit.</translation>
    </message>
    <message>
        <source>FILE_DELETE_FAILED</source>
        <translation>Failed to delete file.</translation>
    </message>
    <message>
        <source>VIEW_NAME_DUPLICATED</source>
        <translation>The view name already exists.</translation>
    </message>
    <message>
        <source>VIEW_REACHED_LIMIT</source>
        <translation>The number of views reached the limit.</translation>
    </message>
    <message>
        <source>VIEW_NOT_EXIST</source>
        <translation>The view does not exist.</translation>
    </message>
    <message>
        <source>GENERAL_ERROR</source>
        <translation>VMS service request error.Please try again later.</translation>
    </message>
    <message>
        <source>IPCAPP_PLAY_SEARCH_FAIL_REASON_UNKONWN</source>
        <translation>Unknown Error %1</translation>
    </message>
    <message>
        <source>IPCAPP_PATH_INVALID_PATH</source>
        <translation>Path invalid.</translation>
    </message>
    <message>
        <source>IPCAPP_PATH_TOO_LONG_ERROR_MESSAGE</source>
        <translation>The length of storage path exceeds the upper limit. Please select a new one.</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_SELECT_PATH</source>
        <translation>Please select a folder.</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_SAVE_EXTERNAL_DATA_PATH_SUCCESS</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_SAVE_EXTERNAL_DATA_PATH_FAILED</source>
        <translation>Failed to save data path. Please try again later.</translation>
    </message>
    <message>
        <source>TRAYICON_SHOW_SET</source>
        <translation>System Settings</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_TREE_ITEM_TEXT_NETWORK_SETTING</source>
        <translation>Network Settings</translation>
    </message>
    <message>
        <source>CPU_LABEL_TEXT</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>MEMORY_LABEL_TEXT</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>SOFTWARE_VERSION</source>
        <translation>Software Version</translation>
    </message>
    <message>
        <source>OPEN_LICENSE</source>
        <translation>Open Source Licenses</translation>
    </message>
    <message>
        <source>USER_GUIDE</source>
        <translation>User Guide</translation>
    </message>
    <message>
        <source>EXPLORER</source>
        <translation>explorer %1</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_CHECK_ERROR</source>
        <translation>Failed to check for updates.</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_DOWNLOAD_ERROR</source>
        <translation>Failed to download.</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_DOWNLOAD_FINISH</source>
        <translation>New version software downloaded.</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_DOWNLOADING_FMT</source>
        <translation>Downloading new version %1%</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_REDOWNLOAD</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_CANCLE</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_TITLE_TIPS</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_INSTALL_WARNING</source>
        <translation>The upgrade file does not exist. Do you want to download it again?</translation>
    </message>
    <message>
        <source>VERSION</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>IPCAPP_CURRENT_VERSION_FMT</source>
        <translation>Current Version: %1</translation>
    </message>
    <message>
        <source>IPCAPP_NEWEST_VERSION_FMT</source>
        <translation>New Version: %1</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_UPDATE_NOW</source>
        <translation>Upgrade Now</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_INSTALL</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_NEXT_TIME</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_EXIT</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_CANCLE_DOWNLOAD</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_NOT_CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_TIP</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_CANCEL_TIP</source>
        <translation>Are you sure you want to quit the download?</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_RETRY</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_NET_SET_IPMAXERROR</source>
        <translation>All IP segments can contain up to 2048 IP addresses.</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_INSTALLER_START_FAILED</source>
        <translation>The installer could not be started.</translation>
    </message>
</context>
<context>
    <name>LoginServiceChangeWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>NetworkSettingDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation>Network Settings</translation>
    </message>
    <message>
        <source>Network Scope</source>
        <translation>Network Scope</translation>
    </message>
    <message>
        <source>Default Network Search</source>
        <translation>Default Network Search</translation>
    </message>
    <message>
        <source>Manual Network Search</source>
        <translation>Manual Network Search</translation>
    </message>
    <message>
        <source>Add more Gateway</source>
        <translation>Add more Gateway</translation>
    </message>
    <message>
        <source>Save and Refresh</source>
        <translation>Save and Refresh</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>QZComboInputIpLineEdit</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>QZInputIpLineEdit</name>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
</context>
<context>
    <name>QZMessageDialog</name>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>QZTitleStyleDialog</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>System Settings</source>
        <translation>System Settings</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
</context>
<context>
    <name>QZWarningWidget</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;问题&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Problem&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;可能的解决方法&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Possible solutions&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>SettingNewestVersionDownloadFinishedWidget</name>
    <message>
        <source>New version software downloaded.</source>
        <translation>New version software downloaded.</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>SettingNewestVersionDownloadWidget</name>
    <message>
        <source>正在下载新版本...</source>
        <translation>Downloading new version...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SettingOptionWidget</name>
    <message>
        <source>SettingOptionWidget</source>
        <translation>SettingOptionWidget</translation>
    </message>
    <message>
        <source>System Settings</source>
        <translation>System Settings</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;开机自动启动&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;关闭窗口时&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>When Closing</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>最小化至托盘</source>
        <translation>Minimize to Tray</translation>
    </message>
    <message>
        <source>System Language</source>
        <translation>System Language</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;保存文件路径&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>Save to</translation>
    </message>
    <message>
        <source>更改</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SettingVersionCheckWidget</name>
    <message>
        <source>当前已是最新版本</source>
        <translation>Up-to-date</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Copyright © Korvat. All rights reserved.</source>
        <translation>Copyright © Korvat. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>SettingVersionUpdateWidget</name>
    <message>
        <source>发现新版本</source>
        <translation>New version available</translation>
    </message>
    <message>
        <source>更新详情</source>
        <translation>What is New</translation>
    </message>
    <message>
        <source>新版本软件下载完成</source>
        <translation>New version software downloaded.</translation>
    </message>
    <message>
        <source>立即升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>下次再说</source>
        <translation>Later</translation>
    </message>
</context>
</TS>
