# Plays the callers for scripts/bench.sh: starts the real door on loopback, measures it, ends it.
"""System-level measurements of the door binary in BUILD_DIR (see docs/benchmarks.md).

    python3 scripts/bench.py BUILD_DIR

BUILD_DIR holds the built quorva and sample/. BENCH_PARTS picks the parts to run
(comma-separated; default waits,ansi,page,many, and more and frames when named): waits,
ansi, page, many, more, frames. BENCH_SECONDS (default 10) is the length of each waiting
measurement, BENCH_DOORS (default 200) the number of doors at once. The "more" part
runs BENCH_MORE_DOORS (default 1000,2000,3000) doors at MORE prompts on the
processors BENCH_MORE_CPUS (default 0,1) and measures how late their cycles run over
BENCH_MORE_SECONDS (default 30). Every door is started here and ended here, by process id, on any
failure; scripts/bench.sh bounds the whole run with timeout(1).
"""
import fcntl, os, pty, re, select, selectors, shutil, signal, socket, struct, subprocess, sys, tempfile, termios, time

build_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
parts = set(os.environ.get("BENCH_PARTS", "waits,ansi,page,many").split(","))
more_doors = [int(n) for n in os.environ.get("BENCH_MORE_DOORS", "1000,2000,3000").split(",") if n]
more_cpus = os.environ.get("BENCH_MORE_CPUS", "0,1")
more_seconds = float(os.environ.get("BENCH_MORE_SECONDS", "30"))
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
DETECTED = b"Detected.."
SYNTAX_PROMPT = b"Press Any Key"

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
listener.listen(4096)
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
    print("%-50s %6.3f %% of one core (%.1f us CPU per second; %d ticks of %d Hz in %.1f s), "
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



def start_syntax_screen(workdir, terminal=None):
    """The door without arguments: the syntax screen and its rising tone. Its keyboard is
    the terminal, or a pipe when there is none; returns (process, key writer)."""
    env = dict(os.environ, TERM="xterm")
    env.pop("DOOR_SCREEN_DUMP", None)
    if terminal:
        local_in, local_out, keys = terminal.slave, terminal.slave, terminal.master
    else:
        read_end, keys = os.pipe()
        local_in, local_out = read_end, subprocess.DEVNULL
    with open(os.path.join(workdir, "syntax.err"), "wb") as err:
        p = subprocess.Popen([door], cwd=workdir, env=env, stdin=local_in, stdout=local_out,
                             stderr=err, start_new_session=True)
    if not terminal:
        os.close(read_end)
    started.append(p)
    return p, keys


def count_syscalls(pid, what, duration=5):
    """What a wait asks of the kernel, measured apart with strace -c: tracing slows it."""
    traced = subprocess.run(["timeout", "-s", "INT", str(duration), "strace", "-c", "-p", str(pid)],
                            capture_output=True, text=True).stderr
    print("system calls per second, %s (strace -c over %d s):" % (what, duration))
    counted = 0
    for line in traced.splitlines():
        fields = line.split()
        if len(fields) >= 5 and fields[-1] != "total" and fields[3].isdigit():
            print("    %-14s %7.1f/s" % (fields[-1], int(fields[3]) / float(duration)))
            counted += 1
    if counted == 0:
        if "attached" in traced:
            print("    none: not one system call in %d s" % duration)
        else:
            print("    none counted; strace said: %s" % " ".join(traced.split())[:200])


def wait_for_exit(p, terminal=None, limit=15):
    rc = None
    deadline = time.monotonic() + limit
    while rc is None and time.monotonic() < deadline:
        if terminal:
            terminal.pump()
        rc = p.poll()
        time.sleep(0.05)
    if rc is None:
        p.kill()
        p.wait()
        rc = "killed after %d s" % limit
    return rc


def part_waits():
    """CPU and wake-ups per second while the door waits: at the refusal screen's key
    prompt (WaitKey), at a MORE prompt, and on the syntax screen, each without and
    with the sysop's screen."""
    print("\n## 1. Waiting: CPU and wake-ups per second (%.0f s each)" % seconds)
    for with_screen in (False, True):
        screen = ", sysop's screen on" if with_screen else ""

        # The refusal screen: the caller never answers ESC [6n; the door sits in WaitKey.
        root = os.path.join(work, "refusal-%d" % with_screen)
        make_bbs(root)
        terminal = SysopTerminal() if with_screen else None
        p, caller = start_door(root, terminal=terminal)
        at = None
        deadline = time.monotonic() + 15
        while at is None and time.monotonic() < deadline:
            if terminal:
                terminal.pump()
            at = caller.wait_for(REFUSAL, 0.1, answer_cpr=False)
        if at is None:
            failures.append("refusal screen%s never came" % screen)
        else:
            time.sleep(0.5)
            drawn = terminal.drawn if terminal else 0
            measure_idle(p.pid, "key prompt (refusal, WaitKey)%s:" % screen, terminal)
            if terminal:
                print("%-50s %.0f bytes/s drawn on the sysop's terminal" % ("", (terminal.drawn - drawn) / seconds))
            else:
                count_syscalls(p.pid, "key prompt")
            caller.send(b" ")
            rc = wait_for_exit(p, terminal)
            caller.hang_up()
            if rc != 0:
                failures.append("refusal run%s ended with %s" % (screen, rc))
        if terminal:
            terminal.close()

        # A MORE prompt: answered, first page shown, nobody presses a key.
        root = os.path.join(work, "more-%d" % with_screen)
        make_bbs(root)
        terminal = SysopTerminal() if with_screen else None
        p, caller = start_door(root, terminal=terminal)
        at = None
        deadline = time.monotonic() + 15
        while at is None and time.monotonic() < deadline:
            if terminal:
                terminal.pump()
            at = caller.wait_for(PAGE_END, 0.1)
        if at is None:
            failures.append("first page%s never came" % screen)
        else:
            time.sleep(0.5)
            drawn = terminal.drawn if terminal else 0
            measure_idle(p.pid, "MORE prompt (animating)%s:" % screen, terminal)
            if terminal:
                print("%-50s %.0f bytes/s drawn on the sysop's terminal" % ("", (terminal.drawn - drawn) / seconds))
            caller.hang_up()
            rc = wait_for_exit(p, terminal)
            if rc != 0:
                failures.append("MORE run%s ended with %s after hang-up" % (screen, rc))
        if terminal:
            terminal.close()

        # The syntax screen's rising tone, which nothing here can sound.
        root = os.path.join(work, "syntax-%d" % with_screen)
        os.makedirs(root)
        terminal = SysopTerminal() if with_screen else None
        p, keys = start_syntax_screen(root, terminal)
        time.sleep(1.0)
        if p.poll() is not None:
            failures.append("syntax screen%s ended by itself with %s" % (screen, p.returncode))
        else:
            measure_idle(p.pid, "syntax screen (tone)%s:" % screen, terminal)
            if not terminal:
                count_syscalls(p.pid, "syntax screen")
            t0 = time.monotonic()
            os.write(keys, b"x")
            rc = wait_for_exit(p, terminal)
            print("%-50s exit code %s %.2f s after the key (the sweep in progress and two more)"
                  % ("", rc, time.monotonic() - t0))
            if rc != 0:
                failures.append("syntax screen%s ended with %s" % (screen, rc))
        if terminal:
            terminal.close()
        else:
            os.close(keys)


PERF_EVENTS = "syscalls:sys_enter_poll,syscalls:sys_enter_ppoll,context-switches"


def perf_counts(path):
    """The counts of a `perf stat -x,` file: {event: count}."""
    counts = {}
    with open(path) as f:
        for line in f:
            fields = line.strip().split(",")
            if len(fields) >= 3 and fields[0].isdigit():
                counts[fields[2]] = int(fields[0])
    return counts


def part_ansi():
    """The ANSI check: poll calls and context switches of a whole short run (perf stat),
    nearly all of them the check's: the caller answers after 20 ms, or never answers and
    presses a key at the refusal screen, and hangs up at once."""
    print("\n## 2. The ANSI check (perf stat over the whole run)")
    probe = subprocess.run(["perf", "stat", "-x,", "-e", PERF_EVENTS, "true"],
                           capture_output=True, text=True) if shutil.which("perf") else None
    if probe is None or probe.returncode != 0:
        print("perf with the syscall tracepoints is not available here; skipped")
        return
    for what, answer_after in (("caller answering after 20 ms", 0.02), ("caller never answering", None)):
        name = "ansi-%s" % ("yes" if answer_after else "no")
        root = os.path.join(work, name)
        make_bbs(root)
        counts_file = os.path.join(work, name + ".perf")
        p, caller = start_door(root, wrap=("perf", "stat", "-x,", "-o", counts_file, "-e", PERF_EVENTS, "--"))
        if caller.wait_for(CPR_REQUEST, 15, answer_cpr=False) is None:
            failures.append("ANSI check (%s): no request" % what)
            finish(p, caller)
            continue
        t0 = time.monotonic()
        if answer_after is not None:
            time.sleep(answer_after)
            caller.send(CPR_ANSWER)
            at = caller.wait_for(DETECTED, 15, answer_cpr=False)
        else:
            at = caller.wait_for(REFUSAL, 15, answer_cpr=False)
            if at is not None:
                caller.send(b" ")
        took = time.monotonic() - t0
        caller.hang_up()
        rc = finish(p, caller)
        if at is None or rc != 0:
            failures.append("ANSI check (%s): %s" % (what, "no answer screen" if at is None else "exit %s" % rc))
            continue
        counts = perf_counts(counts_file)
        polls = counts.get("syscalls:sys_enter_poll", 0) + counts.get("syscalls:sys_enter_ppoll", 0)
        print("%-30s %5d poll calls, %4d context switches in the run; answer screen after %.2f s"
              % (what + ":", polls, counts.get("context-switches", 0), took))


def part_page():
    """Output of one page under strace, and the TCP segments from ss."""
    print("\n## 3. Output of one full page over telnet (socket:FD)")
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



def part_many():
    """Many doors at once, each with its own caller at a MORE prompt."""
    print("\n## 4. %d doors at once, each with its own caller on loopback" % doors_wanted)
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


CYCLE_MS = 2240.0     # a MORE cycle: 3 + 6 x 9 + 3 + 15 waits of 20 or 40 ms, and 200 ms
CYCLE_MARK = b"mM"    # the M of MORE!! after its colour: once a cycle, in no other place


def part_more():
    """Doors at their MORE prompts on a few processors: how late the cycles run.
    Each cycle sends one M of MORE!!; the time between a door's first and last
    M seen, over the cycles between them, is its mean cycle length. The
    callers read as the data comes, on processors of their own."""
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = 2 * max(more_doors) + 256
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, wanted), hard))
    cpus = {int(c) for c in more_cpus.split(",")}
    others = set(os.sched_getaffinity(0)) - cpus
    if others:
        os.sched_setaffinity(0, others)  # the callers keep off the doors' processors
    print("\n## 5. Doors at MORE prompts on processors %s (taskset), %.0f s measured" % (more_cpus, more_seconds))
    root = os.path.join(work, "more-load")
    make_bbs(root)
    for count in more_doors:
        doors = []
        t_start = time.monotonic()
        try:
            sel = selectors.DefaultSelector()
            for i in range(count):
                p, caller = start_door(root, wrap=("taskset", "-c", more_cpus), log_name="more-%d.err" % i)
                doors.append((p, caller))
                sel.register(caller.sock, selectors.EVENT_READ, i)
                # Now and then the callers started so far are answered, so the
                # early doors are not kept waiting by the later ones' start.
                if i % 100 == 99:
                    pump_to_prompt(doors, sel, 0)
            waiting = pump_to_prompt(doors, sel, 120)
            at_prompt = count - waiting
            print("%5d doors: %d at their first MORE prompt after %.1f s"
                  % (count, at_prompt, time.monotonic() - t_start))
            if waiting:
                failures.append("%d of %d doors never reached the MORE prompt" % (waiting, count))
            time.sleep(CYCLE_MS / 1000.0 + 1)
            for _, caller in doors:
                caller.pump()
            # Each door's marks as they are seen: the time of the read that
            # brought a new one. Reads follow the data as it comes, so a
            # late read shifts a door's first and last mark alike.
            seen = [caller.data.count(CYCLE_MARK) for _, caller in doors]
            first = [None] * count
            last = [None] * count
            t0 = time.monotonic()
            cpu0 = sum(cpu_ns(p.pid)[0] for p, _ in doors)
            for key in list(sel.get_map().values()):
                sel.unregister(key.fileobj)  # doors that never came to the prompt
            for i, (_, caller) in enumerate(doors):
                sel.register(caller.sock, selectors.EVENT_READ, i)
            while time.monotonic() < t0 + more_seconds:
                ready = sel.select(0.1)
                now = time.monotonic()
                for key, _ in ready:
                    i = key.data
                    caller = doors[i][1]
                    before = len(caller.data)
                    caller.pump()
                    # Only the new bytes, and the one before them, can hold a new mark.
                    marks = seen[i] + caller.data.count(CYCLE_MARK, max(0, before - 1))
                    if marks > seen[i]:
                        seen[i] = marks
                        if first[i] is None:
                            first[i] = (now, marks)
                        last[i] = (now, marks)
            t1 = time.monotonic()
            cpu1 = sum(cpu_ns(p.pid)[0] for p, _ in doors)
            for _, caller in doors:
                sel.unregister(caller.sock)
            per_door = sorted(1000.0 * (l[0] - f[0]) / (l[1] - f[1])
                              for f, l in zip(first, last) if f and l and l[1] > f[1])
            if per_door:
                mean_ms = sum(per_door) / len(per_door)
                def pct(q):
                    return per_door[min(len(per_door) - 1, int(q * len(per_door)))]
                print("%5d doors: mean cycle %.0f ms, %+.1f %% late; per door median %.0f, p95 %.0f, worst %.0f ms "
                      "(%d doors measured over %.0f s); CPU of the doors %.2f cores"
                      % (count, mean_ms, 100.0 * (mean_ms - CYCLE_MS) / CYCLE_MS, pct(0.5), pct(0.95),
                         per_door[-1], len(per_door), t1 - t0, (cpu1 - cpu0) / 1e9 / (t1 - t0)))
            else:
                failures.append("no MORE cycle measured with %d doors" % count)
        finally:
            for p, caller in doors:
                caller.hang_up()
            deadline = time.monotonic() + 60
            for p, caller in doors:
                try:
                    p.wait(timeout=max(0.1, deadline - time.monotonic()))
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            left = [p for p, _ in doors if p.returncode != 0]
            if left:
                failures.append("%d of %d doors at MORE prompts did not end with exit code 0 after the hang-up"
                                % (len(left), count))
            started[:] = [p for p in started if p.poll() is None]


FRAMES_PER_CYCLE = 76  # the MORE cycle's waits, each ending one step on the line


def part_frames():
    """System calls per MORE frame (one step of the animation and its wait) with strace -c
    over two whole cycles, on a raw socket, a telnet socket, and standard I/O on a
    pseudo-terminal and on a pair of pipes, as a BBS may hand the door its caller."""
    import pty as pty_module
    print("\n## 6. System calls per MORE frame (strace -c over 2 cycles, %d frames)" % (2 * FRAMES_PER_CYCLE))
    root = os.path.join(work, "frames")
    make_bbs(root)
    for kind in ("raw", "socket", "stdio on a pty", "stdio on pipes"):
        ours = []
        if kind.startswith("stdio"):
            if kind.endswith("pty"):
                master, slave = pty_module.openpty()
                door_in = door_out = slave
                read_fd = write_fd = master
                ours = [master]
            else:
                r1, w1 = os.pipe()
                r2, w2 = os.pipe()
                door_in, door_out, read_fd, write_fd = r1, w2, r2, w1
                ours = [r2, w1]
            env = dict(os.environ, DOOR_COM1="stdio", TERM="xterm")
            p = subprocess.Popen([door, "RA"], cwd=root, env=env, stdin=door_in, stdout=door_out,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
            for fd in {door_in, door_out}:
                os.close(fd)
        else:
            a, b = socket.socketpair()
            env = dict(os.environ, DOOR_COM1="%s:%d" % (kind, a.fileno()), TERM="xterm")
            p = subprocess.Popen([door, "RA"], cwd=root, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=[a.fileno()],
                                 start_new_session=True)
            a.close()
            read_fd = write_fd = b.fileno()
            ours = [b]
        started.append(p)
        data = b""
        answered = False
        deadline = time.monotonic() + 20

        def pump(wait):
            nonlocal data
            ready, _, _ = select.select([read_fd], [], [], wait)
            if ready:
                try:
                    data += os.read(read_fd, 65536)
                except OSError:
                    pass

        while PAGE_END not in data and time.monotonic() < deadline:
            pump(0.1)
            if not answered and CPR_REQUEST in data:
                os.write(write_fd, CPR_ANSWER)
                answered = True
        if PAGE_END not in data:
            failures.append("frames (%s): the first page never came" % kind)
        else:
            time.sleep(0.3)
            tracer = subprocess.Popen(["strace", "-c", "-p", str(p.pid)], stderr=subprocess.PIPE, text=True)
            t0 = time.monotonic()
            while time.monotonic() < t0 + 2 * CYCLE_MS / 1000.0:
                pump(0.05)
            tracer.send_signal(signal.SIGINT)
            traced = tracer.communicate()[1]
            calls = {}
            for line in traced.splitlines():
                fields = line.split()
                if len(fields) >= 5 and fields[-1] != "total" and fields[3].isdigit():
                    calls[fields[-1]] = int(fields[3])
            frames = 2 * FRAMES_PER_CYCLE
            print("%-16s %.2f system calls a frame: %s" % (kind + ":", sum(calls.values()) / frames,
                  ", ".join("%s %.2f" % (k, v / frames) for k, v in sorted(calls.items(), key=lambda kv: -kv[1]))))
        p.kill()
        p.wait()
        for o in ours:
            if isinstance(o, int):
                os.close(o)
            else:
                o.close()


def pump_to_prompt(doors, sel, timeout):
    """Answers the ANSI checks and reads until every door registered in `sel` has shown its
    first page (those are unregistered) or `timeout` s pass; returns how many are left."""
    deadline = time.monotonic() + timeout
    while True:
        left = len(sel.get_map())
        if left == 0:
            return 0
        wait = deadline - time.monotonic()
        for key, _ in sel.select(max(0, min(wait, 0.2))):
            caller = doors[key.data][1]
            caller.pump()
            if not caller.answered and CPR_REQUEST in caller.data:
                caller.send(CPR_ANSWER)
                caller.answered = True
            if PAGE_END in caller.data or caller.closed:
                sel.unregister(caller.sock)
        if time.monotonic() >= deadline:
            return len(sel.get_map())


failures = []
work = tempfile.mkdtemp(prefix="quorva-bench-")
try:
    if "waits" in parts:
        part_waits()
    if "ansi" in parts:
        part_ansi()
    if "page" in parts:
        part_page()
    if "many" in parts:
        part_many()
    if "more" in parts:
        part_more()
    if "frames" in parts:
        part_frames()
finally:
    cleanup()
    listener.close()
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print("\nFAILED: " + "; ".join(failures))
    sys.exit(1)
