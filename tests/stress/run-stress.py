#!/usr/bin/env python3
"""The stress harness: N workstations enter and audit random bills on one book at once; some
are killed in the middle of an audit and replaced. Afterwards the book must verify clean.

  run-stress.py --build DIR [--pg "host=… port=… user=…" | --pg-from-env] [--workstations N]
                [--bills N] [--seed S] [--kills K] [--require-all]
                [--import-bills N] [--import-kills K]

Without --pg the book is an SQLite file that every workstation opens. Every run prints its
seed; the same seed gives the same bills to each workstation (the interleaving differs).

With --import-bills, a file of that many bills then goes in through `vortactl bill import
--audit`, which is killed (-9) K times at random moments and started again on the same file
each time; a last run must complete it, and a run after that must find every bill entered
and audited already.
"""
import json
from collections import defaultdict
import argparse
import os
import random
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KINDS = ["CKJHCheck", "CKXSCheck", "JHOrder", "XSOrder", "JHPay", "XSReceive", "JHExpense",
         "XSExpens"]


def server_args(pg):
    if not pg:
        return ["--server", "."], {}
    parts = dict(p.split("=", 1) for p in pg.split())
    args = ["--server", f"{parts.get('host', '127.0.0.1')}:{parts.get('port', '5432')}"]
    if "user" in parts:
        args += ["--pg-user", parts["user"]]
    env = {"PGPASSWORD": parts["password"]} if "password" in parts else {}
    return args, env


def bill_file(rng, count, tag):
    """Bills that a sound book always takes, in an order where each one's sources come first:
    receipts and orders that receive goods, deliveries of less than the file received,
    payments settling the file's open receipts, advances and expenses."""
    bills = []
    stock = defaultdict(float)
    open_receipts = defaultdict(list)  # supplier -> refs of unpaid receipts

    def lines(n):
        out = []
        for g in rng.sample(range(1, 9), n):
            q = rng.randint(1, 20)
            stock[g] += q
            out.append({"GoodsCode": f"g{g}", "Quantity": q, "Price": rng.randint(1, 40) / 2})
        return out

    for i in range(count):
        ref = f"{tag}-{i + 1}"
        supplier = f"s{rng.randint(1, 4)}"
        r = rng.random()
        if r < 0.35:
            paid = rng.random() < 0.2
            header = {"SupplierNo": supplier, "StoreNo": "w1"}
            if paid:
                header.update({"CollateType": 1, "RePayType": "a01"})
            else:
                open_receipts[supplier].append(ref)
            bills.append({"ref": ref, "kind": "CKJHCheck", "header": header,
                          "lines": lines(rng.randint(1, 3))})
        elif r < 0.5:
            settle = rng.choice([1, 3])
            header = {"SupplierNo": supplier, "StoreNo": "w1", "SettleTypeFlag": settle}
            if settle == 3:
                header["RePayType"] = "a01"
            bills.append({"ref": ref, "kind": "JHOrder", "header": header,
                          "lines": lines(rng.randint(1, 2))})
        elif r < 0.65 and any(q >= 2 for q in stock.values()):
            out = []
            for g in [g for g, q in stock.items() if q >= 2][:2]:
                q = rng.randint(1, int(stock[g] // 2))
                stock[g] -= q
                out.append({"GoodsCode": f"g{g}", "Quantity": q})
            bills.append({"ref": ref, "kind": "CKXSCheck",
                          "header": {"ClientNo": f"c{rng.randint(1, 4)}", "StoreNo": "w1"},
                          "lines": out})
        elif r < 0.75 and open_receipts[supplier]:
            bills.append({"ref": ref, "kind": "JHPay",
                          "header": {"SupplierNo": supplier, "RePayType": "a01"},
                          "settles": "@" + open_receipts[supplier].pop(0)})
        elif r < 0.85:
            bills.append({"ref": ref, "kind": "JHPay",
                          "header": {"SupplierNo": supplier, "PayType": 2, "RePayType": "a01",
                                     "Amount": rng.randint(1, 500)}})
        elif r < 0.95:
            bills.append({"ref": ref, "kind": "JHExpense",
                          "header": {"SupplierNo": supplier, "ExpenseType": rng.choice([1, 3])},
                          "lines": [{"ExpenseCode": "fr", "Amount": rng.randint(1, 90) / 4}]})
        else:
            bills.append({"ref": ref, "kind": "XSReceive",
                          "header": {"ClientNo": f"c{rng.randint(1, 4)}", "PayType": 2,
                                     "RePayType": "a01", "Amount": rng.randint(1, 500)}})
    return {"bills": bills}


def import_phase(rng, ctl_cmd, env, db, count, kills, home):
    """Feeds a bill file through `vortactl bill import --audit`, killed at random moments.
    Returns the faults found (empty when every bill ended entered and audited once)."""
    path = os.path.join(home, "bills.json")
    with open(path, "w") as f:
        json.dump(bill_file(rng, count, f"imp{rng.randrange(1 << 30)}"), f)
    cmd = ctl_cmd + ["bill", "import", "--db", db, "--user", "Administrator", path, "--audit"]
    killed = 0
    resumed = 0  # bills a run found entered only, left so by the run killed before it, and audited
    # Each run is killed further through the file than the one before, at moments spread over
    # all of it; the lines a run prints are the file's bills in order.
    for target in sorted(rng.sample(range(1, count), min(kills, count - 1))):
        p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=env, bufsize=1)
        p.stdin.write("stress pw\n")
        p.stdin.close()
        printed = 0
        for line in p.stdout:
            printed += 1
            resumed += line.rstrip("\n").endswith("audited now")
            if printed >= target:
                # Somewhere inside the next bill: its save, its audit or between the two.
                time.sleep(rng.uniform(0, 0.08))
                break
        p.send_signal(signal.SIGKILL)
        p.wait()
        p.stdout.close()
        p.stderr.close()
        killed += 1
    faults = []
    for run in ("completes", "finds everything done"):
        done = subprocess.run(cmd, input="stress pw\n", text=True, capture_output=True, env=env)
        out = done.stdout.splitlines()
        if done.returncode != 0 or len(out) != count:
            faults.append(f"the run that {run} ended {done.returncode} after {len(out)} of "
                          f"{count} bills: {done.stderr.strip()[:300]}")
            break
        if run == "finds everything done":
            left = [line for line in out if not line.endswith("\talready entered")]
            if left:
                faults.append(f"{len(left)} bills were not entered and audited before: "
                              f"{left[0]}")
        else:
            resumed += sum(line.endswith("audited now") for line in out)
            print(f"import: {count} bills, {killed} kills; {resumed} bills left entered only by "
                  f"a killed run were audited by the next; the last run entered "
                  f"{sum(len(line.split(chr(9))) == 2 for line in out)} new", flush=True)
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--pg", default="")
    ap.add_argument("--pg-from-env", action="store_true",
                    help="PostgreSQL from VORTA_TEST_PG; skipped (77) when it is not set")
    ap.add_argument("--workstations", type=int, default=8)
    ap.add_argument("--bills", type=int, default=400, help="bills of all workstations together")
    ap.add_argument("--seed", type=int, default=random.randrange(1, 1 << 30))
    ap.add_argument("--kills", type=int, default=2)
    ap.add_argument("--pause-ms", type=int, default=400)
    ap.add_argument("--require-all", action="store_true",
                    help="fail unless every kind, a take-back, a reversal and a kill happened")
    ap.add_argument("--import-bills", type=int, default=0,
                    help="then a bill file of this many bills through vortactl bill import")
    ap.add_argument("--import-kills", type=int, default=3)
    a = ap.parse_args()
    if a.pg_from_env:
        a.pg = os.environ.get("VORTA_TEST_PG", "")
        if not a.pg:
            print("stress: VORTA_TEST_PG is not set, PostgreSQL skipped")
            return 77

    backend = "PostgreSQL" if a.pg else "SQLite"
    print(f"stress: {backend}, {a.workstations} workstations, {a.bills} bills, seed {a.seed}",
          flush=True)
    rng = random.Random(a.seed)
    home = tempfile.mkdtemp(prefix="vorta-stress-")
    srv, extra_env = server_args(a.pg)
    env = dict(os.environ, **extra_env, VORTA_HOME=home,
               VORTA_DB_PREFIX=f"stress{os.getpid()}_")
    vortactl = os.path.join(a.build, "src", "cli", "vortactl")
    worker = os.path.join(a.build, "tests", "vorta-stress-worker")
    base = ["--home", home] + srv

    def ctl(*args, stdin=""):
        return subprocess.run([vortactl] + base + list(args), input=stdin, text=True,
                              capture_output=True, env=env)

    init = ctl("init", stdin="stress pw\n")
    if init.returncode != 0:
        print("init failed:", init.stdout, init.stderr)
        return 1
    books = ctl("books").stdout.strip().splitlines()
    db = books[-1].split("\t")[2]
    common = base + ["--db", db]
    if subprocess.run([worker, "--setup"] + common, env=env).returncode != 0:
        print("setup failed")
        return 1

    sel = selectors.DefaultSelector()
    counts = {}
    reasons = {}  # a refusal's text, once per kind of thing done
    retries = 0
    kills = 0
    left = {}  # workstation id -> bills it still has to do
    next_id = 0
    procs = {}

    def start(bills, pause):
        nonlocal next_id
        wid = next_id
        next_id += 1
        cmd = [worker] + common + ["--seed", str(a.seed * 1000 + wid), "--bills", str(bills),
                                   "--id", str(wid)]
        if pause:
            cmd += ["--pause-in-audit", str(a.pause_ms)]
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True, env=env, bufsize=1)
        procs[wid] = p
        left[wid] = bills
        sel.register(p.stdout, selectors.EVENT_READ, wid)

    per = max(1, a.bills // a.workstations)
    for i in range(a.workstations):
        # The first few carry the pause, so the controller can kill them inside an audit.
        start(per + (a.bills % a.workstations if i == 0 else 0), i < a.kills)

    began = time.time()
    pending_kills = a.kills
    while procs:
        for key, _ in sel.select(timeout=1):
            wid = key.data
            p = procs[wid]
            line = p.stdout.readline()
            if not line:
                sel.unregister(p.stdout)
                p.wait()
                del procs[wid]
                continue
            parts = line.rstrip("\n").split("\t")
            what = parts[0]
            if what == "PAUSE" and pending_kills > 0:
                p.send_signal(signal.SIGKILL)
                kills += 1
                pending_kills -= 1
                counts["kill"] = counts.get("kill", 0) + 1
                sel.unregister(p.stdout)
                p.wait()
                del procs[wid]
                # A new workstation takes over what the killed one had left.
                if left[wid] > 0:
                    start(left[wid], False)
                continue
            if what in ("ok", "refused") or what.startswith(("unaudit-", "red-")):
                left[wid] -= 1
                key_name = f"{what}:{parts[1]}" if len(parts) > 1 else what
                counts[key_name] = counts.get(key_name, 0) + 1
                if len(parts) > 2 and parts[2]:
                    reasons.setdefault(key_name, parts[2])
            elif what == "done":
                retries += int(parts[1])
            elif what == "failed":
                print(f"workstation {wid} failed: {line.strip()}")
    elapsed = time.time() - began

    import_faults = []
    if a.import_bills > 0:
        import_faults = import_phase(rng, [vortactl] + base, env, db, a.import_bills,
                                     a.import_kills, home)
        for f in import_faults:
            print("import:", f)

    check = subprocess.run([worker, "--check"] + common, env=env, capture_output=True,
                           text=True)
    verify = ctl("verify", "--db", db)
    entered = sum(v for k, v in counts.items() if k.startswith("ok:"))
    print(f"bills entered and audited: {entered}, refused: "
          f"{sum(v for k, v in counts.items() if k.startswith('refused:'))}, "
          f"audits taken back: {sum(v for k, v in counts.items() if k.startswith('unaudit-ok'))}, "
          f"reversed: {sum(v for k, v in counts.items() if k.startswith('red-ok'))}")
    print(f"bills per second: {entered / elapsed:.1f} ({elapsed:.0f} s), retries: {retries}, "
          f"kills: {kills}")
    print("check:", check.stdout.strip().splitlines()[-1] if check.stdout.strip() else "none")
    print("verify:", "clean" if verify.returncode == 0 else verify.stdout + verify.stderr)
    for k in sorted(counts):
        print(f"  {k}: {counts[k]}" + (f"  (e.g. {reasons[k][:150]})" if k in reasons else ""))
    failed = check.returncode != 0 or verify.returncode != 0 or bool(import_faults)
    if check.returncode != 0:
        print(check.stdout)
    if a.require_all:
        missing = [k for k in KINDS if counts.get(f"ok:{k}", 0) == 0]
        if not any(k.startswith("unaudit-ok") for k in counts):
            missing.append("an audit taken back")
        if not any(k.startswith("red-ok") for k in counts):
            missing.append("a red reversal")
        if kills == 0:
            missing.append("a kill inside an audit")
        if missing:
            print("did not happen:", ", ".join(missing))
            failed = True
    if a.pg:
        subprocess.run([worker, "--drop"] + common, env=env)
    shutil.rmtree(home, ignore_errors=True)
    print("stress:", "FAILED" if failed else "passed", f"(seed {a.seed})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
