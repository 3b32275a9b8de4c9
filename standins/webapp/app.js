'use strict';
// The local web application's page (a stand-in). Inside the browser host
// it is framed by the host's start page, which holds the link to the tool
// and passes messages both ways (window messages, checked by origin);
// opened on its own it connects to the page link itself.
//
// To the tool over the page link: "downloadFile" progress and
// "restartServer". To the tool through the local server, which publishes
// them on its status socket: that the interface has started (once loaded),
// "open this folder" and "open the system settings".
(function () {
  const hostOrigin = 'webframehost://start';
  const query = new URLSearchParams(location.search);
  const vmsId = query.get('vmsId') || '';
  const framed = window.parent !== window;
  const keptMessages = 8;

  let socket = null;
  let closed = false;
  let filePath = '';

  function show(id, text) { document.getElementById(id).textContent = text; }

  function note(message, detail) {
    const list = document.getElementById('messages');
    const item = document.createElement('li');
    item.textContent = detail ? message + ': ' + detail : message;
    list.appendChild(item);
    while (list.children.length > keptMessages) list.removeChild(list.firstChild);
  }

  function toTool(message, data) {
    if (framed) {
      window.parent.postMessage({ type: 'send', message: message, data: data }, hostOrigin);
    } else if (socket && socket.readyState === WebSocket.OPEN) {
      socket.send(JSON.stringify({ message: message, data: data }));
    }
  }

  // Asks the local server to pass a topic on to the tool.
  function forward(topic, fields) {
    if (!/^[0-9A-Za-z_-]{1,127}$/.test(vmsId)) {
      show('server-state', 'no VMS id in the address');
      return Promise.resolve(false);
    }
    const body = Object.assign({ topic: topic }, fields || {});
    return fetch('/api/v1/app/vms/' + vmsId + '/page/forward', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    }).then(function (reply) { return reply.json(); }).then(function (answer) {
      const ok = answer && (answer.errorCode === 0 || answer.errorCode === undefined);
      show('server-state', ok ? topic + ' sent' : topic + ' refused (' + answer.errorCode + ')');
      return ok;
    }).catch(function () {
      show('server-state', topic + ' failed');
      return false;
    });
  }

  // A download as the web interface reports it: progress, then completion.
  function download() {
    const steps = [0, 50, 100];
    steps.forEach(function (progress, i) {
      setTimeout(function () {
        toTool('downloadFile', { speed: 512, progress: progress, isCompleted: progress === 100 });
        if (progress === 100) note('download', 'completed');
      }, i * 100);
    });
  }

  const actions = {
    download: download,
    restartServer: function () {
      toTool('restartServer', {});
      note('restartServer', 'sent');
    },
    openFolder: function () { forward('folder-path-forward', { folderPath: filePath }); },
    openSettings: function () { forward('auth-response-interface-open'); },
    // A device's own web page and a web address, both opened by the tool in
    // the desktop browser; the address comes from the command (tests) or
    // from the fields beside the buttons.
    openDevice: function (arg) {
      const ip = arg && typeof arg.ip === 'string' ? arg.ip : document.getElementById('device-ip').value;
      const port = arg ? arg.port : Number(document.getElementById('device-port').value) || undefined;
      forward('device-forward', typeof port === 'number' ? { ip: ip, port: port } : { ip: ip });
    },
    openUrl: function (arg) {
      const url = arg && typeof arg.url === 'string' ? arg.url : document.getElementById('web-address').value;
      forward('url-forward', { url: url });
    },
  };
  Object.keys(actions).forEach(function (id) {
    document.getElementById(id).addEventListener('click', function () { actions[id](); });
  });

  // A message of the page link, as the host passed it on or as it came.
  function fromTool(message, data) {
    note(message, message === 'updateFilePath' ? data.filePath : '');
    if (message === 'updateFilePath' && typeof data.filePath === 'string') {
      filePath = data.filePath;
      show('file-path', filePath);
    } else if (message === 'reload') {
      location.reload();
    } else if (message === 'close') {
      closed = true;
      show('link-state', 'closed');
      if (socket) socket.close(1000);
    } else if (message === 'loadUrl' && !framed && typeof data.url === 'string') {
      const target = new URL(data.url, location.href);
      if (target.origin === location.origin && target.pathname !== location.pathname) location.assign(target.href);
    }
  }

  if (framed) {
    window.addEventListener('message', function (event) {
      if (event.source !== window.parent || event.origin !== hostOrigin) return;
      const m = event.data;
      if (!m || typeof m !== 'object') return;
      if (m.type === 'linkState') show('link-state', String(m.state));
      else if (m.type === 'linkMessage' && typeof m.message === 'string') {
        if (m.message !== 'reload') fromTool(m.message, m.data && typeof m.data === 'object' ? m.data : {});
      } else if (m.type === 'reload') location.reload();
      else if (m.type === 'command' && Object.prototype.hasOwnProperty.call(actions, m.name)) {
        actions[m.name](m.arg && typeof m.arg === 'object' ? m.arg : undefined);
      }
    });
    window.parent.postMessage({ type: 'ready', title: document.title }, hostOrigin);
  } else {
    const port = Number(query.get('link')) || 7568;
    const connect = function () {
      socket = new WebSocket('ws://127.0.0.1:' + port);
      socket.onopen = function () { show('link-state', 'connected'); };
      socket.onmessage = function (event) {
        let m;
        try {
          m = JSON.parse(event.data);
        } catch (e) {
          return;
        }
        if (m && typeof m.message === 'string') fromTool(m.message, m.data && typeof m.data === 'object' ? m.data : {});
      };
      socket.onclose = function () {
        socket = null;
        if (!closed) {
          show('link-state', 'waiting');
          setTimeout(connect, 2000);
        }
      };
    };
    connect();
  }

  show('language', query.get('language') || 'en_US');
  forward('interface-start-up');
})();
