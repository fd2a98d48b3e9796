# Writes the seeds of the envelope fuzz target: the envelopes the tests
# between processes exchange, one kind per seed, as 16-bit-length-prefixed
# packets. Targets in slot 0xFFF stand for the fuzz target's own window
# (index 0x100) and thread (index 1).
import struct, sys, os

def env(t, seq, target, name, msg, w, l, payload=b""):
    name = name.encode()
    return (struct.pack("<HIIB", t, seq, target, len(name)) + name +
            struct.pack("<IQQI", msg, w, l, len(payload)) + payload)

def packets(*ps):
    return b"".join(struct.pack("<H", len(p)) + p for p in ps)

def fields(*fs):
    return b"".join(struct.pack("<I", len(f)) + f for f in fs)

def text(t):
    return struct.pack("<B", len(t)) + t

WIN, THREAD = 0xFFF00100, 0xFFF00001
# A window of the other process (slot 0xFFE) that DDE messages name.
PEER = 0xFFE00100
XACT = 3
seeds = {
    "post_registered": packets(env(2, 0, WIN, "TA_API:Cmd", 0xC005, 5, 6)),
    "send_settext": packets(env(4, 7, WIN, "", 0x000C, 0, 0, b"Hello there")),
    "send_gettext": packets(env(4, 8, WIN, "", 0x000D, 64, 0)),
    "send_handover": packets(env(4, 9, WIN, "", 2224, 112, 0, b"x.tif\0")),
    "calls": packets(*[env(6, 10 + op, WIN, "", op, 0, 0) for op in range(1, 12)]),
    "find_window": packets(env(6, 30, 0xFFF00000, "", 9, 0, 0, b"FuzzTarget")),
    "thread_post": packets(env(3, 0, THREAD, "TA_API:CmdResult", 0xC006, 1, 0)),
    "block": packets(env(7, 40, WIN, "TA_API:Cmd", 0xC005, 1, 0x7ffd0000, bytes(range(100))),
                     env(8, 40, 0, "", 0, 45, 0, bytes(55))),
    "late_reply": packets(env(5, 99, 0, "", 0, 0, 1)),
    "split_payload": packets(env(4, 50, WIN, "", 0x000C, 0, 0, b"abc")[:-1], b"c"),
    # DDE: a connect (conversation 1 of the server), then each transaction.
    "dde_conversation": packets(
        env(9, 1, 0, "", 1, 5, 0, fields(b"FUZZ", b"T")),
        env(9, 2, 1, "", XACT, 0x4050, 1, fields(b"", b"[OpenDocWin(0,0)]\0")),
        env(9, 3, 1, "", XACT, 0x20B0, 1, fields(b"GetDocWins", b"")),
        env(9, 4, 1, "", XACT, 0x4090, 1, fields(b"DocWinDescOffset", b"42\0")),
        env(9, 5, 1, "", XACT, 0x1030, 1, fields(b"NotifyTV -- ChangePage", b"")),
        env(9, 6, 1, "", XACT, 0x8040, 1, fields(b"NotifyTV -- ChangePage", b"")),
        env(10, 0, 1, "", 5, 5, 0)),
    "dde_refused": packets(env(9, 7, 0, "", 1, 6, 0, fields(b"FUZZ", b"Other")),
                           env(9, 8, 9, "", XACT, 0x4050, 1, fields(b"", b"x"))),
    "dde_wild": packets(env(9, 9, 0, "", 2, 0, 0, fields(b"", b"")),
                        env(9, 10, 0, "", 1, 7, 1, fields(b"FUZZ", b"T"))),
    "dde_notices": packets(env(10, 0, 0, "", 6, 1, 0, fields(b"OTHER", b"OTHER(FFE00001)")),
                           env(10, 0, 0, "", 7, 1, 0, fields(b"OTHER", b"OTHER(FFE00001)")),
                           env(10, 0, 1, "", 4, 1, 1, fields(b"Item", b"data"))),
    # Raw DDE: an initiate to every window, an execute, both acknowledgements.
    "raw_initiate": packets(env(4, 60, 0xFFF0FFFF, "", 0x3E0, PEER, 0, text(b"TARVEX") + text(b""))),
    "raw_execute": packets(env(2, 0, WIN, "", 0x3E8, PEER, 0x1234, b"[OpenDocWin(0,0)]\0"),
                           env(2, 0, WIN, "", 0x3E1, PEER, 0)),
    "raw_acks": packets(env(4, 61, WIN, "", 0x3E4, PEER, 0, text(b"TARVEX") + text(b"Imaging")),
                        env(2, 0, WIN, "", 0x3E4, PEER, 0, struct.pack("<HBQ", 0x8000, 1, 0x1234) + text(b"")),
                        env(2, 0, WIN, "", 0x3E4, PEER, 0, struct.pack("<HBQ", 0x8000, 2, 0) + text(b"ITEM"))),
}
out = os.path.dirname(os.path.abspath(sys.argv[0]))
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
