<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ" sourcelanguage="en_US">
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
</context>
<context>
    <name>LoginServiceChangeWidget</name>
    <message>
        <source>Form</source>
        <translation type="unfinished">Form</translation>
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
        <translation type="unfinished">Run at Windows Startup</translation>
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
</TS>
