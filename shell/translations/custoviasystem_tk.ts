<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR" sourcelanguage="en_US">
<context>
    <name>AccountWelcomePageWidget</name>
    <message>
        <source>AccountWelcomePageWidget</source>
        <translation type="unfinished">AccountWelcomePageWidget</translation>
    </message>
    <message>
        <source>Welcome to Orvex VMS</source>
        <translation type="unfinished">Welcome to Orvex VMS</translation>
    </message>
    <message>
        <source>Orvex VMS PC Client helps you to view live video, play recordings, and manage devices.&#10;&#10;Log in with your Korvat ID (Email) to remotely control and manage your devices.</source>
        <translation type="unfinished">Orvex VMS PC Client helps you to view live video, play recordings, and manage devices.&#10;&#10;Log in with your Korvat ID (Email) to remotely control and manage your devices.</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation type="unfinished">Log In</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation type="unfinished">Not Now</translation>
    </message>
</context>
<context>
    <name>CustoviaSystem</name>
    <message>
        <source>KORVAT安防系统</source>
        <translation type="unfinished">Orvex Config Tool</translation>
    </message>
    <message>
        <source>文件</source>
        <translation type="unfinished">File</translation>
    </message>
    <message>
        <source>关于</source>
        <translation type="unfinished">About</translation>
    </message>
    <message>
        <source>System Settings</source>
        <translation type="unfinished">System Settings</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation type="unfinished">Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation type="unfinished">Maximize</translation>
    </message>
    <message>
        <source>还原</source>
        <translation type="unfinished">Restore</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished">Close</translation>
    </message>
    <message>
        <source>Orvex Config Tool</source>
        <translation type="unfinished">Orvex Config Tool</translation>
    </message>
</context>
<context>
    <name>EvidenceDownloadSuccessDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished">Dialog</translation>
    </message>
    <message>
        <source>Download Success</source>
        <translation type="unfinished">Download Success</translation>
    </message>
    <message>
        <source>close</source>
        <translation type="unfinished">close</translation>
    </message>
    <message>
        <source>文件已经保存到：</source>
        <translation type="unfinished">The file has been saved to:</translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished">Open</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Cancel</translation>
    </message>
</context>
<context>
    <name>ExitWidget</name>
    <message>
        <source>Form</source>
        <translation type="unfinished">Form</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished">Exit</translation>
    </message>
    <message>
        <source>Are you sure you want to exit the program?</source>
        <translation type="unfinished">Are you sure you want to exit the program?</translation>
    </message>
    <message>
        <source>Minimize to tray</source>
        <translation type="unfinished">Minimize to tray</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Cancel</translation>
    </message>
</context>
<context>
    <name>IPCStringConstant</name>
    <message>
        <source>IPCAPP_NAME_CN</source>
        <translation type="unfinished">Orvex Config Tool</translation>
    </message>
    <message>
        <source>IPCAPP_APP_RUNNING</source>
        <translation type="unfinished">The program is running.</translation>
    </message>
    <message>
        <source>IPCAPP_FONT_NAME</source>
        <translation type="unfinished">Orvex Config Tool</translation>
    </message>
    <message>
        <source>IPCAPP_APP_RUNNING_NOTICE</source>
        <translation type="unfinished">Only one copy of Orvex Config Tool runs at a time; the running copy has been brought to the front.</translation>
    </message>
    <message>
        <source>IPCAPP_ENGINE_START_FAILED</source>
        <translation type="unfinished">The program could not start and will close. Please start it again.</translation>
    </message>
    <message>
        <source>INITIALIZING</source>
        <translation type="unfinished">Initializing...Please wait</translation>
    </message>
    <message>
        <source>TRAYICON_QUIT</source>
        <translation type="unfinished">Exit</translation>
    </message>
    <message>
        <source>CLOSE_WIDGET_LABEL</source>
        <translation type="unfinished">Are you sure you want to exit the program?</translation>
    </message>
    <message>
        <source>CLOSE_WIDGET_CHECKBOX_NAME</source>
        <translation type="unfinished">Minimize to tray</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_ADD_SCHEDULE_CANCEL</source>
        <translation type="unfinished">Cancel</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_NET_SET_IPEMPTYERROR</source>
        <translation type="unfinished">Required.</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_NET_SET_IPERROR</source>
        <translation type="unfinished">Invalid IP.</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_NET_SET_IPSTARTERROR</source>
        <translation type="unfinished">End IP should not be smaller than Start IP.</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_NET_SET_IPRANGENUM</source>
        <translation type="unfinished">IP Range (%1)</translation>
    </message>
    <message>
        <source>PARAM_INVALID</source>
        <translation type="unfinished">Invalid parameter.</translation>
    </message>
    <message>
        <source>CONNECTION_TIME_OUT</source>
        <translation type="unfinished">Connection time out.</translation>
    </message>
    <message>
        <source>QESC_INTERNAL_ERROR</source>
        <translation type="unfinished">Qesc internal error.</translation>
    </message>
    <message>
        <source>EVIDENCE_NAME_DUPLICATED</source>
        <translation type="unfinished">The evidence name already exists.</translation>
    </message>
    <message>
        <source>EVIDENCE_REACHED_LIMIT</source>
        <translation type="unfinished">The amount of evidence exceeds the limit.</translation>
    </message>
    <message>
        <source>FILE_DELETE_FAILED</source>
        <translation type="unfinished">Failed to delete file.</translation>
    </message>
    <message>
        <source>VIEW_NAME_DUPLICATED</source>
        <translation type="unfinished">The view name already exists.</translation>
    </message>
    <message>
        <source>VIEW_REACHED_LIMIT</source>
        <translation type="unfinished">The number of views reached the limit.</translation>
    </message>
    <message>
        <source>VIEW_NOT_EXIST</source>
        <translation type="unfinished">The view does not exist.</translation>
    </message>
    <message>
        <source>GENERAL_ERROR</source>
        <translation type="unfinished">VMS service request error.Please try again later.</translation>
    </message>
    <message>
        <source>IPCAPP_PLAY_SEARCH_FAIL_REASON_UNKONWN</source>
        <translation type="unfinished">Unknown Error %1</translation>
    </message>
    <message>
        <source>IPCAPP_PATH_INVALID_PATH</source>
        <translation type="unfinished">Path invalid.</translation>
    </message>
    <message>
        <source>IPCAPP_PATH_TOO_LONG_ERROR_MESSAGE</source>
        <translation type="unfinished">The length of storage path exceeds the upper limit. Please select a new one.</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_SELECT_PATH</source>
        <translation type="unfinished">Please select a folder.</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_SAVE_EXTERNAL_DATA_PATH_SUCCESS</source>
        <translation type="unfinished">Success</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_SAVE_EXTERNAL_DATA_PATH_FAILED</source>
        <translation type="unfinished">Failed to save data path. Please try again later.</translation>
    </message>
    <message>
        <source>TRAYICON_SHOW_SET</source>
        <translation type="unfinished">System Settings</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_TREE_ITEM_TEXT_NETWORK_SETTING</source>
        <translation type="unfinished">Network Settings</translation>
    </message>
    <message>
        <source>CPU_LABEL_TEXT</source>
        <translation type="unfinished">CPU</translation>
    </message>
    <message>
        <source>MEMORY_LABEL_TEXT</source>
        <translation type="unfinished">Memory</translation>
    </message>
    <message>
        <source>SOFTWARE_VERSION</source>
        <translation type="unfinished">Software Version</translation>
    </message>
    <message>
        <source>OPEN_LICENSE</source>
        <translation type="unfinished">Open Source Licenses</translation>
    </message>
    <message>
        <source>USER_GUIDE</source>
        <translation type="unfinished">User Guide</translation>
    </message>
    <message>
        <source>EXPLORER</source>
        <translation type="unfinished">explorer %1</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_CHECK_ERROR</source>
        <translation type="unfinished">Failed to check for updates.</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_DOWNLOAD_ERROR</source>
        <translation type="unfinished">Failed to download.</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_DOWNLOAD_FINISH</source>
        <translation type="unfinished">New version software downloaded.</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_DOWNLOADING_FMT</source>
        <translation type="unfinished">Downloading new version %1%</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_REDOWNLOAD</source>
        <translation type="unfinished">Retry</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_CANCLE</source>
        <translation type="unfinished">Cancel</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_TITLE_TIPS</source>
        <translation type="unfinished">Note</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_INSTALL_WARNING</source>
        <translation type="unfinished">The upgrade file does not exist. Do you want to download it again?</translation>
    </message>
    <message>
        <source>VERSION</source>
        <translation type="unfinished">Version: %1</translation>
    </message>
    <message>
        <source>IPCAPP_CURRENT_VERSION_FMT</source>
        <translation type="unfinished">Current Version: %1</translation>
    </message>
    <message>
        <source>IPCAPP_NEWEST_VERSION_FMT</source>
        <translation type="unfinished">New Version: %1</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_UPDATE_NOW</source>
        <translation type="unfinished">Upgrade Now</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_INSTALL</source>
        <translation type="unfinished">Install</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_NEXT_TIME</source>
        <translation type="unfinished">Later</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_EXIT</source>
        <translation type="unfinished">Exit</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_CANCLE_DOWNLOAD</source>
        <translation type="unfinished">Quit</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_NOT_CANCEL</source>
        <translation type="unfinished">Cancel</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_TIP</source>
        <translation type="unfinished">Note</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_CANCEL_TIP</source>
        <translation type="unfinished">Are you sure you want to quit the download?</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_ACTION_RETRY</source>
        <translation type="unfinished">Retry</translation>
    </message>
    <message>
        <source>IPCAPP_SETTING_NET_SET_IPMAXERROR</source>
        <translation type="unfinished">All IP segments can contain up to 2048 IP addresses.</translation>
    </message>
    <message>
        <source>IPCAPP_VERSION_INSTALLER_START_FAILED</source>
        <translation type="unfinished">The installer could not be started.</translation>
    </message>
</context>
<context>
    <name>LoginServiceChangeWidget</name>
    <message>
        <source>Form</source>
        <translation type="unfinished">Form</translation>
    </message>
</context>
<context>
    <name>NetworkSettingDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished">Dialog</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation type="unfinished">Network Settings</translation>
    </message>
    <message>
        <source>Network Scope</source>
        <translation type="unfinished">Network Scope</translation>
    </message>
    <message>
        <source>Default Network Search</source>
        <translation type="unfinished">Default Network Search</translation>
    </message>
    <message>
        <source>Manual Network Search</source>
        <translation type="unfinished">Manual Network Search</translation>
    </message>
    <message>
        <source>Add more Gateway</source>
        <translation type="unfinished">Add more Gateway</translation>
    </message>
    <message>
        <source>Save and Refresh</source>
        <translation type="unfinished">Save and Refresh</translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished">Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Cancel</translation>
    </message>
</context>
<context>
    <name>QZComboInputIpLineEdit</name>
    <message>
        <source>Form</source>
        <translation type="unfinished">Form</translation>
    </message>
</context>
<context>
    <name>QZInputIpLineEdit</name>
    <message>
        <source>.</source>
        <translation type="unfinished">.</translation>
    </message>
</context>
<context>
    <name>QZMessageDialog</name>
    <message>
        <source>Confirm</source>
        <translation type="unfinished">Confirm</translation>
    </message>
</context>
<context>
    <name>QZTitleStyleDialog</name>
    <message>
        <source>返回</source>
        <translation type="unfinished">Back</translation>
    </message>
    <message>
        <source>System Settings</source>
        <translation type="unfinished">System Settings</translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished">OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">Cancel</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation type="unfinished">Skip</translation>
    </message>
</context>
<context>
    <name>QZWarningWidget</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;问题&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished">&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Problem&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;可能的解决方法&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished">&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Possible solutions&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>SettingNewestVersionDownloadFinishedWidget</name>
    <message>
        <source>New version software downloaded.</source>
        <translation type="unfinished">New version software downloaded.</translation>
    </message>
    <message>
        <source>Install</source>
        <translation type="unfinished">Install</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished">Retry</translation>
    </message>
</context>
<context>
    <name>SettingNewestVersionDownloadWidget</name>
    <message>
        <source>正在下载新版本...</source>
        <translation type="unfinished">Downloading new version...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished">Cancel</translation>
    </message>
</context>
<context>
    <name>SettingOptionWidget</name>
    <message>
        <source>SettingOptionWidget</source>
        <translation type="unfinished">SettingOptionWidget</translation>
    </message>
    <message>
        <source>System Settings</source>
        <translation type="unfinished">System Settings</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;开机自动启动&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished">Start at login</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;关闭窗口时&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished">When Closing</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation type="unfinished">Exit</translation>
    </message>
    <message>
        <source>最小化至托盘</source>
        <translation type="unfinished">Minimize to Tray</translation>
    </message>
    <message>
        <source>System Language</source>
        <translation type="unfinished">System Language</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;保存文件路径&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished">Save to</translation>
    </message>
    <message>
        <source>更改</source>
        <translation type="unfinished">Browse</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished">Confirm</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Cancel</translation>
    </message>
</context>
<context>
    <name>SettingVersionCheckWidget</name>
    <message>
        <source>当前已是最新版本</source>
        <translation type="unfinished">Up-to-date</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation type="unfinished">Check for Updates</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished">TextLabel</translation>
    </message>
    <message>
        <source>Copyright © Korvat. All rights reserved.</source>
        <translation type="unfinished">Copyright © Korvat. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>SettingVersionUpdateWidget</name>
    <message>
        <source>发现新版本</source>
        <translation type="unfinished">New version available</translation>
    </message>
    <message>
        <source>更新详情</source>
        <translation type="unfinished">What is New</translation>
    </message>
    <message>
        <source>新版本软件下载完成</source>
        <translation type="unfinished">New version software downloaded.</translation>
    </message>
    <message>
        <source>立即升级</source>
        <translation type="unfinished">Upgrade</translation>
    </message>
    <message>
        <source>下次再说</source>
        <translation type="unfinished">Later</translation>
    </message>
</context>
</TS>
