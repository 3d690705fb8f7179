#!/usr/bin/env bash
# System-level measurements of the real door on this machine, loopback only:
#   1. CPU while the door waits for a key: at the refusal screen (the caller never
#      answers the cursor-position request) and at a MORE prompt;
#   2. output efficiency of one full page of the list over telnet: bytes, write
#      system calls (strace) and TCP segments (ss);
#   3. many doors at once (200 by default), each with its own caller at a MORE
#      prompt: CPU and memory per door, then every caller presses keys or hangs up
#      and every door must end with exit code 0.
# Then the micro-benchmarks (quorva_bench), when they were built.
#
#   scripts/bench.sh [BUILD_DIR]        (default: build)
#   BENCH_DOORS=50 BENCH_SECONDS=5 scripts/bench.sh build
#
# Every door is started by this script and ended by it (by process id) on any
# failure; the whole run is bounded by BENCH_TIMEOUT seconds (default 300).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=${1:-build}
[[ $build_dir = /* ]] || build_dir="$source_dir/$build_dir"

need_root_for=()
command -v strace >/dev/null || need_root_for+=(strace)
command -v ss >/dev/null || need_root_for+=(iproute2)
if ((${#need_root_for[@]})); then
  echo "Installing Debian packages: ${need_root_for[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${need_root_for[@]}"
fi
command -v python3 >/dev/null || { echo "bench.sh: python3 is needed to play the callers" >&2; exit 1; }

if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
build() {
  local out
  out=$(cmake --build "$build_dir" --target "$@" 2>&1) || { echo "$out" >&2; exit 1; }
}
build quorva sample_bbs
if grep -q "quorva_bench" "$build_dir/build.ninja" 2>/dev/null; then
  build quorva_bench
fi

echo "# quorva benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -sr)"
echo "# $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"

timeout --kill-after=5 "${BENCH_TIMEOUT:-300}" python3 - "$build_dir" <<'PY'
import fcntl, os, pty, re, selectors, shutil, signal, socket, struct, subprocess, sys, tempfile, termios, time

build_dir = sys.argv[1]
door = os.path.join(build_dir, "quorva")
sample = os.path.join(build_dir, "sample")
doors_wanted = int(os.environ.get("BENCH_DOORS", "200"))
seconds = float(os.environ.get("BENCH_SECONDS", "10"))
tick = os.sysconf("SC_CLK_TCK")
page_size = os.sysconf("SC_PAGE_SIZE")

CPR_REQUEST = b"\x1b[6n"
CPR_ANSWER = b"\x1b[5;1R"
PAGE_END = b"Callers So Far!"
TOTALS = b"Total of "
REFUSAL = b"Press Any Key"

started = []  # every door process this script started, ended by pid on the way out


def stop(signum, frame):
    # From timeout(1) or the user: unwind, so that the doors are ended below.
    raise SystemExit("bench.sh: stopped by signal %d" % signum)


signal.signal(signal.SIGTERM, stop)
signal.signal(signal.SIGINT, stop)


def cleanup():
    for p in started:
        if p.poll() is None:
            try:
                p.kill()
            except ProcessLookupError:
                pass
    for p in started:
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass


def make_bbs(root):
    """A copy of the sample BBS whose drop file makes a remote caller on COM1."""
    shutil.copytree(sample, root)
    drop = os.path.join(root, "RA", "DORINFO1.DEF")
    with open(drop, "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[3] = b"COM1"
    lines[4] = b"38400"
    with open(drop, "wb") as f:
        f.write(b"\r\n".join(lines))


class Caller:
    """One caller's end of a loopback TCP connection."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.setblocking(False)
        self.data = b""
        self.closed = False
        self.answered = False

    def pump(self):
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    self.closed = True
                    return
                self.data += chunk
        except (BlockingIOError, InterruptedError):
            pass
        except ConnectionError:
            self.closed = True

    def send(self, data):
        self.sock.sendall(data)

    def wait_for(self, pattern, timeout, start=0, answer_cpr=True):
        """Position just after `pattern` in the data, or None after `timeout` s."""
        deadline = time.monotonic() + timeout
        sel = selectors.DefaultSelector()
        sel.register(self.sock, selectors.EVENT_READ)
        try:
            while True:
                self.pump()
                if answer_cpr and not self.answered and CPR_REQUEST in self.data:
                    self.send(CPR_ANSWER)
                    self.answered = True
                at = self.data.find(pattern, start)
                if at >= 0:
                    return at + len(pattern)
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    return None
                sel.select(min(left, 0.2))
        finally:
            sel.close()

    def hang_up(self):
        try:
            self.sock.close()
        except OSError:
            pass


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(256)
listen_port = listener.getsockname()[1]


class SysopTerminal:
    """A pseudo-terminal as the sysop's screen and keyboard; what the door draws is read and dropped."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.set_blocking(self.master, False)
        self.drawn = 0

    def pump(self):
        try:
            while True:
                chunk = os.read(self.master, 65536)
                if not chunk:
                    return
                self.drawn += len(chunk)
        except (BlockingIOError, OSError):
            pass

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def start_door(workdir, wrap=(), log_name="door.err", terminal=None):
    """The door on an inherited telnet socket (DOOR_COM1=socket:FD); returns (process, caller).
    Without a terminal no sysop's screen is drawn and no local keys are read."""
    client = socket.create_connection(("127.0.0.1", listen_port))
    server, _ = listener.accept()
    env = dict(os.environ, DOOR_COM1="socket:%d" % server.fileno(), TERM="xterm")
    env.pop("DOOR_SCREEN_DUMP", None)
    local = terminal.slave if terminal else subprocess.DEVNULL
    with open(os.path.join(workdir, log_name), "wb") as err:
        p = subprocess.Popen(list(wrap) + [door, "RA"], cwd=workdir, env=env,
                             stdin=local, stdout=local, stderr=err,
                             pass_fds=[server.fileno()], start_new_session=True)
    caller = Caller(client)
    caller.door_fd = server.fileno()
    server.close()
    started.append(p)
    return p, caller


def cpu_ns(pid):
    """CPU time used so far: (ns on the CPU from schedstat, utime+stime ticks from stat)."""
    with open("/proc/%d/schedstat" % pid) as f:
        on_cpu = int(f.read().split()[0])
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return on_cpu, int(fields[11]) + int(fields[12])


def switches(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches"):
                return int(line.split()[1])
    return 0


def memory_kib(pid):
    rss = pss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


def measure_idle(pid, what, terminal=None):
    ns0, t0 = cpu_ns(pid)
    v0 = switches(pid)
    w0 = time.monotonic()
    end = w0 + seconds
    while time.monotonic() < end:
        if terminal:
            terminal.pump()
        time.sleep(0.05)
    ns1, t1 = cpu_ns(pid)
    v1 = switches(pid)
    wall = time.monotonic() - w0
    percent = 100.0 * (ns1 - ns0) / (wall * 1e9)
    print("%-34s %6.3f %% of one core (%.1f us CPU per second; %d ticks of %d Hz in %.1f s), "
          "%.1f wake-ups/s" % (what, percent, (ns1 - ns0) / 1e3 / wall, t1 - t0, tick, wall,
                               (v1 - v0) / wall))
    return percent


def finish(p, caller, limit=15):
    try:
        rc = p.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        rc = "killed after %d s" % limit
    caller.hang_up()
    return rc


failures = []
work = tempfile.mkdtemp(prefix="quorva-bench-")
try:
    # 1a. Refusal screen: the caller never answers ESC [6n.
    print("\n## 1. CPU while waiting for a key (%.0f s each)" % seconds)
    root = os.path.join(work, "refusal")
    make_bbs(root)
    p, caller = start_door(root)
    if caller.wait_for(REFUSAL, 15, answer_cpr=False) is None:
        failures.append("refusal screen never came")
    else:
        time.sleep(0.5)
        measure_idle(p.pid, "refusal screen (WaitKey):")
        # Then what the wait asks of the kernel, measured apart: strace slows it.
        traced = subprocess.run(["timeout", "-s", "INT", "5", "strace", "-c", "-p", str(p.pid)],
                                capture_output=True, text=True).stderr
        print("system calls per second of waiting (strace -c over 5 s):")
        counted = 0
        for line in traced.splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[-1] != "total" and fields[3].isdigit():
                print("    %-14s %7.1f/s" % (fields[-1], int(fields[3]) / 5.0))
                counted += 1
        if counted == 0:
            print("    none counted; strace said: %s" % " ".join(traced.split())[:200])
        caller.send(b" ")
        rc = finish(p, caller)
        if rc != 0:
            failures.append("refusal run ended with %s" % rc)

    # 1b. MORE prompt: answered, first page shown, no key.
    root = os.path.join(work, "more")
    make_bbs(root)
    p, caller = start_door(root)
    if caller.wait_for(PAGE_END, 15) is None:
        failures.append("first page never came")
    else:
        time.sleep(0.5)
        measure_idle(p.pid, "MORE prompt (animating):")
        caller.hang_up()
        rc = finish(p, caller)
        if rc != 0:
            failures.append("MORE run ended with %s after hang-up" % rc)

    # 1c, 1d. The same two waits with the sysop's screen drawn on a terminal.
    for what, answer, pattern in (("refusal screen, sysop's screen on:", False, REFUSAL),
                                  ("MORE prompt, sysop's screen on:", True, PAGE_END)):
        root = os.path.join(work, "terminal-%d" % answer)
        make_bbs(root)
        terminal = SysopTerminal()
        p, caller = start_door(root, terminal=terminal)
        deadline = time.monotonic() + 15
        at = None
        while at is None and time.monotonic() < deadline:
            terminal.pump()
            at = caller.wait_for(pattern, 0.1, answer_cpr=answer)
        if at is None:
            failures.append("%s never came" % what)
        else:
            time.sleep(0.5)
            terminal.pump()
            drawn = terminal.drawn
            measure_idle(p.pid, what, terminal)
            print("%-34s %.0f bytes/s drawn on the sysop's terminal" % ("", (terminal.drawn - drawn) / seconds))
            caller.hang_up()
            rc = None
            deadline = time.monotonic() + 15
            while rc is None and time.monotonic() < deadline:
                terminal.pump()
                rc = p.poll()
                time.sleep(0.05)
            if rc != 0:
                failures.append("%s ended with %s" % (what, rc if rc is not None else "no end"))
        if p.poll() is None:
            p.kill()
            p.wait()
        terminal.close()

    # 2. Output of one page under strace, and the TCP segments from ss.
    print("\n## 2. Output of one full page over telnet (socket:FD)")
    root = os.path.join(work, "strace")
    make_bbs(root)
    trace = os.path.join(work, "strace.log")
    p, caller = start_door(root, wrap=("strace", "-f", "-qq", "-o", trace, "-s", "1000000",
                                       "-e", "trace=write,writev,sendto,sendmsg"))
    page_end = caller.wait_for(PAGE_END, 20)
    ss_line = ""
    if page_end is None:
        failures.append("first page never came under strace")
    else:
        ss = subprocess.run(["ss", "-tinH", "state", "established", "src", "127.0.0.1:%d" % listen_port],
                            capture_output=True, text=True).stdout
        ss_line = " ".join(ss.split())
        time.sleep(0.3)
        caller.hang_up()
        finish(p, caller, limit=20)
        received = caller.data[:page_end]
        calls = []
        pattern = re.compile(r'^\d+\s+(write|writev|sendto|sendmsg)\((\d+),(.*)\)\s+=\s+(-?\d+)')
        with open(trace, errors="replace") as f:
            for line in f:
                m = pattern.match(line)
                # Only the caller's line: the system log is written with write() too.
                if m and int(m.group(2)) == caller.door_fd:
                    calls.append((m.group(3), int(m.group(4))))
        page_calls = 0
        page_bytes = 0
        sizes = []
        for args, result in calls:
            page_calls += 1
            page_bytes += max(result, 0)
            sizes.append(str(result))
            if "So Far!" in args:
                break
        print("bytes received by the caller up to the page end: %d" % len(received))
        print("write calls to the line for that page:          %d (%d bytes written: %s)"
              % (page_calls, page_bytes, " + ".join(sizes)))
        print("write calls per KiB:                            %.2f" % (page_calls / (page_bytes / 1024.0)))
        print("write calls in the whole run (incl. MORE):      %d" % len(calls))
        segs = re.search(r"\bsegs_out:(\d+)", ss_line)
        data_segs = re.search(r"data_segs_out:(\d+)", ss_line)
        sent = re.search(r"bytes_sent:(\d+)", ss_line)
        if segs:
            print("TCP at the page end (ss): segs_out %s, data_segs_out %s, bytes_sent %s"
                  % (segs.group(1), data_segs.group(1) if data_segs else "?",
                     sent.group(1) if sent else "?"))
        else:
            print("ss gave no figures: %r" % ss_line)

    # 3. Many doors at once, each at a MORE prompt.
    print("\n## 3. %d doors at once, each with its own caller on loopback" % doors_wanted)
    doors = []
    t_start = time.monotonic()
    for i in range(doors_wanted):
        root = os.path.join(work, "door%03d" % i)
        make_bbs(root)
        doors.append(start_door(root))
    sel = selectors.DefaultSelector()
    for i, (p, caller) in enumerate(doors):
        sel.register(caller.sock, selectors.EVENT_READ, i)
    waiting = set(range(len(doors)))
    deadline = time.monotonic() + 60
    while waiting and time.monotonic() < deadline:
        for key, _ in sel.select(0.2):
            caller = doors[key.data][1]
            caller.pump()
            if not caller.answered and CPR_REQUEST in caller.data:
                caller.send(CPR_ANSWER)
                caller.answered = True
            if PAGE_END in caller.data or caller.closed:
                waiting.discard(key.data)
                sel.unregister(caller.sock)
    sel.close()
    at_prompt = [i for i in range(len(doors)) if PAGE_END in doors[i][1].data]
    print("doors at their first MORE prompt: %d of %d after %.1f s"
          % (len(at_prompt), len(doors), time.monotonic() - t_start))
    if len(at_prompt) != len(doors):
        failures.append("%d doors never reached the MORE prompt" % (len(doors) - len(at_prompt)))
    time.sleep(0.5)
    before = {i: cpu_ns(doors[i][0].pid)[0] for i in at_prompt}
    w0 = time.monotonic()
    # The callers keep reading meanwhile, so no door waits on a full socket.
    end = w0 + seconds
    while time.monotonic() < end:
        for i in at_prompt:
            doors[i][1].pump()
        time.sleep(0.05)
    wall = time.monotonic() - w0
    after = {i: cpu_ns(doors[i][0].pid)[0] for i in at_prompt}
    mem = [memory_kib(doors[i][0].pid) for i in at_prompt]
    if at_prompt:
        total_ns = sum(after[i] - before[i] for i in at_prompt)
        n = len(at_prompt)
        print("CPU of all %d doors together: %.2f %% of one core (%.3f %% per door)"
              % (n, 100.0 * total_ns / (wall * 1e9), 100.0 * total_ns / (wall * 1e9) / n))
        print("memory per door: RSS %.0f KiB (max %d), PSS %.0f KiB; all doors: RSS %.1f MiB, PSS %.1f MiB"
              % (sum(m[0] for m in mem) / n, max(m[0] for m in mem), sum(m[1] for m in mem) / n,
                 sum(m[0] for m in mem) / 1024.0, sum(m[1] for m in mem) / 1024.0))

    # Even callers read both pages to the end; odd callers hang up at the prompt.
    keyers = [i for i in range(len(doors)) if i % 2 == 0]
    for i in range(len(doors)):
        if i % 2 == 1:
            doors[i][1].hang_up()
        else:
            doors[i][1].send(b" ")
    # A key that lands before a prompt's first purge is dropped by design: one
    # more follows when nothing has moved after a whole MORE cycle.
    stage = {i: 0 for i in keyers}
    last_key = {i: 0.0 for i in keyers}
    deadline = time.monotonic() + 60
    while any(stage[i] < 2 for i in keyers) and time.monotonic() < deadline:
        now = time.monotonic()
        for i in keyers:
            caller = doors[i][1]
            caller.pump()
            if stage[i] == 0 and TOTALS in caller.data:
                stage[i] = 1
            if stage[i] == 1 and b"Registered To:" not in caller.data and now - last_key[i] > 3:
                caller.send(b" ")
                last_key[i] = now
            if caller.closed:
                stage[i] = 2
        time.sleep(0.05)
    codes = {}
    for i, (p, caller) in enumerate(doors):
        rc = finish(p, caller, limit=max(1, int(deadline - time.monotonic())))
        codes[rc] = codes.get(rc, 0) + 1
    left = [p.pid for p, _ in doors if p.poll() is None]
    print("exit codes: %s; by key %d, by hang-up %d; processes left behind: %d"
          % (", ".join("%s x%d" % (k, v) for k, v in sorted(codes.items(), key=str)),
             len(keyers), len(doors) - len(keyers), len(left)))
    if set(codes) != {0}:
        failures.append("not every door ended with exit code 0: %s" % codes)
    if left:
        failures.append("%d doors left running" % len(left))
finally:
    cleanup()
    listener.close()
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print("\nFAILED: " + "; ".join(failures))
    sys.exit(1)
PY

if [[ -x $build_dir/quorva_bench ]]; then
  echo
  echo "## Micro-benchmarks (simulated platform unless named)"
  "$build_dir/quorva_bench" --benchmark_min_time=0.2
fi
