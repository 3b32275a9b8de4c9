'use strict';
// The browser host's start page. It holds the link to the tool (the page
// link, ws://127.0.0.1:<port>) for the host's whole life and shows the local
// web application in a frame that fills the window, so that the link stays
// up while the application loads and reloads; a dropped link makes the
// tool restart the host.
//
// From the tool: "loadUrl" shows the application at that address (https on
// loopback only), "updateFilePath" and every other message are passed on to
// it, "reload" reloads it, "close" ends the link for good ("echo" {message,
// data} is answered at once with that message, for measuring). From the
// application (window messages from its own origin only): "downloadFile"
// and "restartServer" go to the tool.
(function () {
  const params = new URLSearchParams(location.search);
  const port = Number(params.get('link'));
  const linkAddress = 'ws://127.0.0.1:' + (Number.isInteger(port) && port > 0 && port < 65536 ? port : 7568);
  const frame = document.getElementById('app');
  const waiting = document.getElementById('waiting');
  const linkText = document.getElementById('link');
  const appText = document.getElementById('app-state');
  const toTool = ['downloadFile', 'restartServer'];
  const keptMessages = 20;

  let socket = null;
  let link = 'connecting';
  let closing = false;
  let retryMs = 250;
  let appOrigin = '';
  let appReady = false;
  let appTitle = '';
  let filePath = '';
  let frameLoads = 0;
  const messages = [];

  // Only once the application said it is ready: before that the frame may
  // still hold another document.
  function tellApp(message) {
    if (appReady && frame.contentWindow) frame.contentWindow.postMessage(message, appOrigin);
  }

  function setLink(state) {
    link = state;
    linkText.textContent = state;
    tellApp({ type: 'linkState', state: state });
  }

  function connect() {
    setLink('connecting');
    socket = new WebSocket(linkAddress);
    socket.onopen = function () {
      retryMs = 250;
      setLink('connected');
    };
    socket.onmessage = function (event) { fromTool(event.data); };
    socket.onclose = function () {
      socket = null;
      if (closing) {
        setLink('closed');
        return;
      }
      // The tool is not listening (yet): try again, less often each time.
      setLink('waiting');
      setTimeout(connect, retryMs);
      retryMs = Math.min(retryMs * 2, 5000);
    };
  }

  function toToolSend(name, data) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return false;
    socket.send(JSON.stringify({ message: name, data: data && typeof data === 'object' ? data : {} }));
    return true;
  }

  function loadApp(address) {
    let url;
    try {
      url = new URL(address);
    } catch (e) {
      return;
    }
    if (url.protocol !== 'https:' || (url.hostname !== '127.0.0.1' && url.hostname !== 'localhost') ||
        url.username || url.password) {
      console.warn('not a local application address: ' + url.protocol + '//' + url.host);
      return;
    }
    appOrigin = url.origin;
    appReady = false;
    appText.textContent = 'loading';
    frame.src = url.href;
  }

  function fromTool(text) {
    let m;
    try {
      m = JSON.parse(text);
    } catch (e) {
      return;
    }
    if (!m || typeof m.message !== 'string') return;
    const data = m.data && typeof m.data === 'object' ? m.data : {};
    if (m.message === 'echo') {
      // For measuring the link: answered at once with the message the tool
      // names, one the page sends anyway; not kept, not passed on.
      if (toTool.indexOf(data.message) >= 0) toToolSend(data.message, data.data);
      return;
    }
    messages.push(m.message);
    if (messages.length > keptMessages) messages.shift();
    switch (m.message) {
      case 'loadUrl':
        if (typeof data.url === 'string') loadApp(data.url);
        break;
      case 'updateFilePath':
        if (typeof data.filePath === 'string') filePath = data.filePath;
        break;
      case 'reload':
        if (appReady) tellApp({ type: 'reload' });
        else if (frame.src) frame.src = frame.src;
        break;
      case 'close':
        closing = true;
        if (socket) socket.close(1000);
        break;
    }
    tellApp({ type: 'linkMessage', message: m.message, data: data });
  }

  window.addEventListener('message', function (event) {
    if (!appOrigin || event.origin !== appOrigin || event.source !== frame.contentWindow) return;
    const m = event.data;
    if (!m || typeof m !== 'object') return;
    if (m.type === 'ready') {
      appReady = true;
      appTitle = typeof m.title === 'string' ? m.title : '';
      appText.textContent = 'running';
      frame.hidden = false;
      waiting.hidden = true;
      tellApp({ type: 'linkState', state: link });
      if (filePath) tellApp({ type: 'linkMessage', message: 'updateFilePath', data: { filePath: filePath } });
    } else if (m.type === 'send' && toTool.indexOf(m.message) >= 0) {
      toToolSend(m.message, m.data);
    }
  });

  // Unhidden before the application answers, so that a load error shows.
  frame.addEventListener('load', function () {
    if (!frame.src) return;
    frameLoads += 1;
    frame.hidden = false;
  });

  // For the host's control channel (tests).
  window.hostState = function () {
    return { link: link, appOrigin: appOrigin, appReady: appReady, appTitle: appTitle, filePath: filePath,
             frameLoads: frameLoads, messages: messages.slice() };
  };
  window.hostCommand = function (name, arg) {
    if (!appReady) return false;
    tellApp({ type: 'command', name: name, arg: arg && typeof arg === 'object' ? arg : null });
    return true;
  };

  connect();
})();
