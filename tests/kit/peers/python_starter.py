"""The warm starter of the stand-in programs a test program runs.

    python3 python_starter.py FD

FD is this end of a socket pair whose other end the test program holds
(tests/kit/peers/python_starter.cpp). A python3 start costs far more than a
fork: the interpreter starts, imports ssl, http.server, json ... and
compiles a script of a thousand lines. This program does that once per test
program and then forks a child per start that runs the script as a fresh
`python3 script args...` would, from the modules already imported and the
script's code compiled once (fixtures are read by the script, in the child,
at every start). Byte-code is never written (PYTHONDONTWRITEBYTECODE=1).

Requests are a 4-byte big-endian length and then fields, each ended by NUL:
    start, cwd, out, err, argc, argv[0] (the script) ..., env entries ...
        -> "pid N"
    wait, pid, hang ("1" waits for the end, "0" does not)
        -> "status N" (the wait status; the child is reaped) or "running"
Every answer is one line; "error TEXT" when a request fails. The children
stay unreaped until a wait asks, so that a pid the test holds is not
reused. The program ends at the end of its socket (the test has ended).
It is single-threaded: it forks.
"""

import ast
import atexit
import builtins
import gc
import importlib
import io
import locale
import os
import signal
import struct
import sys
import threading
import traceback
import types

# What the interpreter had before this program touched anything: a child
# starts with it, as a fresh interpreter would.
ORIGINAL_SIGNALS = {}
for _number in range(1, signal.NSIG):
    try:
        ORIGINAL_SIGNALS[_number] = signal.getsignal(_number)
    except (OSError, ValueError):
        pass

# The children stay until a wait reaps them, whatever the test program's
# own choice for SIGCHLD was.
signal.signal(signal.SIGCHLD, signal.SIG_DFL)

# The compiled scripts by path: (mtime_ns, size, code).
CODE = {}
# The modules imported from a script's own folder, by folder: a child of a
# script in another folder must not find them (a sibling of the same name
# there is another module).
LOCAL_MODULES = {}
MAX_REQUEST = 1 << 20


def imports_of(tree):
    """The absolute module names a script imports at its top level."""
    names = []
    for node in tree.body:
        if isinstance(node, ast.Import):
            names.extend(alias.name for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            names.append(node.module)
    return names


def warm(folder, tree):
    """Imports what the script imports, so that each child finds it done.
    A module that fails here fails again in the child, which reports it."""
    before = set(sys.modules)
    sys.path.insert(0, folder)
    try:
        for name in imports_of(tree):
            try:
                importlib.import_module(name)
            except BaseException:  # the child reports it, not the starter
                pass
    finally:
        sys.path.remove(folder)
    local = LOCAL_MODULES.setdefault(folder, set())
    for name in set(sys.modules) - before:
        path = getattr(sys.modules[name], "__file__", None) or ""
        if os.path.dirname(os.path.abspath(path)) == folder:
            local.add(name)


def compiled(script):
    """The script's code object, compiled at its first start or when it
    changed."""
    st = os.stat(script)
    known = CODE.get(script)
    if known and known[0] == st.st_mtime_ns and known[1] == st.st_size:
        return known[2]
    with open(script, "rb") as f:
        source = f.read()
    tree = ast.parse(source, script)
    code = compile(tree, script, "exec", dont_inherit=True)
    if known is None:
        warm(os.path.dirname(script), tree)
    CODE[script] = (st.st_mtime_ns, st.st_size, code)
    return code


def open_output(path, flags):
    return os.open(path or os.devnull, flags, 0o600)


def redirect(out, err):
    """Standard input from /dev/null, output and error to the files named
    (one file may take both), unbuffered as under PYTHONUNBUFFERED."""
    write = os.O_WRONLY | os.O_CREAT | os.O_TRUNC
    fds = [os.open(os.devnull, os.O_RDONLY)]
    fds.append(open_output(out, write))
    fds.append(fds[1] if out == err else open_output(err, write))
    for target, fd in enumerate(fds):
        os.dup2(fd, target)
    for fd in set(fds):
        if fd > 2:
            os.close(fd)
    encoding = sys.stdout.encoding if sys.stdout else "utf-8"
    sys.stdin = sys.__stdin__ = io.TextIOWrapper(io.BufferedReader(io.FileIO(0, "r", closefd=False)),
                                                 encoding=encoding)
    sys.stdout = sys.__stdout__ = io.TextIOWrapper(io.FileIO(1, "w", closefd=False), encoding=encoding,
                                                   errors="strict", write_through=True)
    sys.stderr = sys.__stderr__ = io.TextIOWrapper(io.FileIO(2, "w", closefd=False), encoding=encoding,
                                                   errors="backslashreplace", write_through=True)


def coerce_locale():
    """What the interpreter does at its start to a C locale: LC_CTYPE set
    to a UTF-8 locale in the environment and the process (PEP 538)."""
    env = os.environ
    if env.get("LC_ALL") or env.get("PYTHONCOERCECLOCALE") == "0":
        return
    if (env.get("LC_CTYPE") or env.get("LANG") or "C") not in ("C", "POSIX"):
        return
    for name in ("C.UTF-8", "C.utf8", "UTF-8"):
        try:
            locale.setlocale(locale.LC_CTYPE, name)
        except locale.Error:
            continue
        env["LC_CTYPE"] = name
        return


def exit_code(stop):
    """The code a SystemExit ends the interpreter with."""
    code = stop.code
    if code is None:
        return 0
    if isinstance(code, int):
        return code & 0xFF
    print(code, file=sys.stderr)
    return 1


def run_script(code, fields):
    """Runs the script as __main__ as `python3 script args...` would and
    ends as the interpreter ends: its threads, its atexit handlers, the
    flushed output. The code it ends with."""
    cwd, out, err, argc = fields[1], fields[2], fields[3], int(fields[4])
    argv, env = fields[5:5 + argc], fields[5 + argc:]
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    for number, handler in ORIGINAL_SIGNALS.items():
        try:
            signal.signal(number, handler)
        except (OSError, ValueError, TypeError):
            pass
    redirect(out, err)
    os.chdir(cwd)
    os.environ.clear()
    for entry in env:
        name, _, value = entry.partition("=")
        if name:
            os.environ[name] = value
    coerce_locale()
    script = argv[0]
    folder = os.path.dirname(script)
    for other, names in LOCAL_MODULES.items():
        if other != folder:
            for name in names:
                sys.modules.pop(name, None)
    sys.argv = list(argv)
    sys.path[0] = folder
    main = types.ModuleType("__main__")
    main.__file__ = script
    main.__builtins__ = builtins
    main.__cached__ = None
    sys.modules["__main__"] = main
    status = 0
    try:
        exec(code, main.__dict__)
    except SystemExit as stop:
        status = exit_code(stop)
    except BaseException:
        traceback.print_exc()
        status = 1
    try:
        threading._shutdown()
    except BaseException:
        traceback.print_exc()
    atexit._run_exitfuncs()
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.flush()
        except BaseException:
            pass
    return status


def start(sock, fields):
    """Forks the child of a start request; its pid. The child never comes
    back here."""
    script = fields[5]
    code = compiled(script)
    # What the starter holds stays out of the children's collections: a
    # collection would touch, and so copy, every page of it in each child.
    gc.freeze()
    pid = os.fork()
    if pid:
        return pid
    status = 1
    try:
        os.close(sock)
        status = run_script(code, fields)
    except BaseException:
        try:
            traceback.print_exc()
        except BaseException:
            pass
    finally:
        os._exit(status)


def wait(fields):
    pid, hang = int(fields[1]), fields[2] == "1"
    got, status = os.waitpid(pid, 0 if hang else os.WNOHANG)
    return "running" if got == 0 else "status %d" % status


def read_exactly(sock, size):
    data = b""
    while len(data) < size:
        chunk = os.read(sock, size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def answer(sock, text):
    data = (text.replace("\n", " ") + "\n").encode("utf-8", "backslashreplace")
    while data:
        data = data[os.write(sock, data):]


def serve(sock):
    answer(sock, "ready %d" % os.getpid())
    while True:
        head = read_exactly(sock, 4)
        if head is None:
            return
        size = struct.unpack(">I", head)[0]
        body = read_exactly(sock, size) if size <= MAX_REQUEST else None
        if body is None:
            return
        fields = [os.fsdecode(f) for f in body.split(b"\0")[:-1]]
        try:
            if fields[0] == "start" and len(fields) > 5 and 0 < int(fields[4]) <= len(fields) - 5:
                reply = "pid %d" % start(sock, fields)
            elif fields[0] == "wait" and len(fields) == 3:
                reply = wait(fields)
            else:
                reply = "error unknown request"
        except Exception as e:  # one request fails, the starter goes on
            reply = "error %s: %s" % (type(e).__name__, e)
        answer(sock, reply)


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    try:
        serve(int(sys.argv[1]))
    except (BrokenPipeError, ConnectionResetError, KeyboardInterrupt):
        pass
