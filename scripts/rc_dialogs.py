#!/usr/bin/python3
"""Compiles the dialog templates of a resource script (.rc text, UTF-8) into
the bytes of RT_DIALOG resources, as Windows resource compilers write them:
a DIALOG statement gives a DLGTEMPLATE with DLGITEMTEMPLATE items (DS_SETFONT
and the font when it has a FONT line), a DIALOGEX statement the extended
form. The build runs it for the DIALOG resources of a module
(cmake/embed_resources.cmake); the tests compare its bytes with those of
x86_64-w64-mingw32-windres for the same text.

  rc_dialogs.py [--name NAME] [--depends LIST] --out-dir DIR file.rc
      writes DIR/dialog<n>.bin for each dialog (or the one named) and prints
      one line "<name> <file>" per dialog; a name is a number or a text in
      capitals. LIST gets the files read (the script and its includes), one
      a line, for the build's dependencies.
  rc_dialogs.py --stdout file.rc NAME
      writes the bytes of one dialog to standard output.

The script may hold #define NAME value, #include "header" (its #define
lines), #ifdef/#ifndef/#else/#endif and #pragma lines; the Windows style
and command names (WS_, DS_, SS_, BS_, ES_, LBS_, CBS_, SBS_, ID...) are
known without a header.
"""
import os
import re
import struct
import sys

# The Windows names a dialog script uses, with their numbers.
WINDOWS_NAMES = {
    'WS_OVERLAPPED': 0x00000000, 'WS_POPUP': 0x80000000, 'WS_CHILD': 0x40000000, 'WS_MINIMIZE': 0x20000000,
    'WS_VISIBLE': 0x10000000, 'WS_DISABLED': 0x08000000, 'WS_CLIPSIBLINGS': 0x04000000,
    'WS_CLIPCHILDREN': 0x02000000, 'WS_MAXIMIZE': 0x01000000, 'WS_CAPTION': 0x00C00000,
    'WS_BORDER': 0x00800000, 'WS_DLGFRAME': 0x00400000, 'WS_VSCROLL': 0x00200000, 'WS_HSCROLL': 0x00100000,
    'WS_SYSMENU': 0x00080000, 'WS_THICKFRAME': 0x00040000, 'WS_GROUP': 0x00020000, 'WS_TABSTOP': 0x00010000,
    'WS_MINIMIZEBOX': 0x00020000, 'WS_MAXIMIZEBOX': 0x00010000, 'WS_OVERLAPPEDWINDOW': 0x00CF0000,
    'WS_POPUPWINDOW': 0x80880000, 'WS_CHILDWINDOW': 0x40000000,
    'WS_EX_DLGMODALFRAME': 0x00000001, 'WS_EX_NOPARENTNOTIFY': 0x00000004, 'WS_EX_TOPMOST': 0x00000008,
    'WS_EX_ACCEPTFILES': 0x00000010, 'WS_EX_TRANSPARENT': 0x00000020, 'WS_EX_TOOLWINDOW': 0x00000080,
    'WS_EX_CLIENTEDGE': 0x00000200, 'WS_EX_CONTEXTHELP': 0x00000400, 'WS_EX_STATICEDGE': 0x00020000,
    'WS_EX_CONTROLPARENT': 0x00010000,
    'DS_ABSALIGN': 0x01, 'DS_SYSMODAL': 0x02, 'DS_LOCALEDIT': 0x20, 'DS_SETFONT': 0x40, 'DS_MODALFRAME': 0x80,
    'DS_NOIDLEMSG': 0x100, 'DS_SETFOREGROUND': 0x200, 'DS_3DLOOK': 0x0004, 'DS_FIXEDSYS': 0x0008,
    'DS_NOFAILCREATE': 0x0010, 'DS_CONTROL': 0x0400, 'DS_CENTER': 0x0800, 'DS_CENTERMOUSE': 0x1000,
    'DS_CONTEXTHELP': 0x2000,
    'SS_LEFT': 0x00, 'SS_CENTER': 0x01, 'SS_RIGHT': 0x02, 'SS_ICON': 0x03, 'SS_BLACKRECT': 0x04,
    'SS_GRAYRECT': 0x05, 'SS_WHITERECT': 0x06, 'SS_BLACKFRAME': 0x07, 'SS_GRAYFRAME': 0x08,
    'SS_WHITEFRAME': 0x09, 'SS_SIMPLE': 0x0B, 'SS_LEFTNOWORDWRAP': 0x0C, 'SS_BITMAP': 0x0E,
    'SS_ETCHEDHORZ': 0x10, 'SS_ETCHEDVERT': 0x11, 'SS_ETCHEDFRAME': 0x12, 'SS_NOPREFIX': 0x80,
    'SS_NOTIFY': 0x100, 'SS_CENTERIMAGE': 0x200, 'SS_SUNKEN': 0x1000,
    'BS_PUSHBUTTON': 0x00, 'BS_DEFPUSHBUTTON': 0x01, 'BS_CHECKBOX': 0x02, 'BS_AUTOCHECKBOX': 0x03,
    'BS_RADIOBUTTON': 0x04, 'BS_3STATE': 0x05, 'BS_AUTO3STATE': 0x06, 'BS_GROUPBOX': 0x07,
    'BS_USERBUTTON': 0x08, 'BS_AUTORADIOBUTTON': 0x09, 'BS_OWNERDRAW': 0x0B, 'BS_LEFTTEXT': 0x20,
    'BS_ICON': 0x40, 'BS_BITMAP': 0x80, 'BS_LEFT': 0x100, 'BS_RIGHT': 0x200, 'BS_CENTER': 0x300,
    'BS_TOP': 0x400, 'BS_BOTTOM': 0x800, 'BS_VCENTER': 0xC00, 'BS_PUSHLIKE': 0x1000, 'BS_MULTILINE': 0x2000,
    'BS_NOTIFY': 0x4000, 'BS_FLAT': 0x8000,
    'ES_LEFT': 0x0000, 'ES_CENTER': 0x0001, 'ES_RIGHT': 0x0002, 'ES_MULTILINE': 0x0004, 'ES_UPPERCASE': 0x0008,
    'ES_LOWERCASE': 0x0010, 'ES_PASSWORD': 0x0020, 'ES_AUTOVSCROLL': 0x0040, 'ES_AUTOHSCROLL': 0x0080,
    'ES_NOHIDESEL': 0x0100, 'ES_OEMCONVERT': 0x0400, 'ES_READONLY': 0x0800, 'ES_WANTRETURN': 0x1000,
    'ES_NUMBER': 0x2000,
    'LBS_NOTIFY': 0x0001, 'LBS_SORT': 0x0002, 'LBS_NOREDRAW': 0x0004, 'LBS_MULTIPLESEL': 0x0008,
    'LBS_OWNERDRAWFIXED': 0x0010, 'LBS_OWNERDRAWVARIABLE': 0x0020, 'LBS_HASSTRINGS': 0x0040,
    'LBS_USETABSTOPS': 0x0080, 'LBS_NOINTEGRALHEIGHT': 0x0100, 'LBS_MULTICOLUMN': 0x0200,
    'LBS_WANTKEYBOARDINPUT': 0x0400, 'LBS_EXTENDEDSEL': 0x0800, 'LBS_DISABLENOSCROLL': 0x1000,
    'LBS_NODATA': 0x2000, 'LBS_NOSEL': 0x4000, 'LBS_STANDARD': 0x00A00003,
    'CBS_SIMPLE': 0x0001, 'CBS_DROPDOWN': 0x0002, 'CBS_DROPDOWNLIST': 0x0003, 'CBS_OWNERDRAWFIXED': 0x0010,
    'CBS_OWNERDRAWVARIABLE': 0x0020, 'CBS_AUTOHSCROLL': 0x0040, 'CBS_OEMCONVERT': 0x0080, 'CBS_SORT': 0x0100,
    'CBS_HASSTRINGS': 0x0200, 'CBS_NOINTEGRALHEIGHT': 0x0400, 'CBS_DISABLENOSCROLL': 0x0800,
    'CBS_UPPERCASE': 0x2000, 'CBS_LOWERCASE': 0x4000,
    'SBS_HORZ': 0x0000, 'SBS_VERT': 0x0001, 'SBS_TOPALIGN': 0x0002, 'SBS_LEFTALIGN': 0x0002,
    'SBS_BOTTOMALIGN': 0x0004, 'SBS_RIGHTALIGN': 0x0004, 'SBS_SIZEBOX': 0x0008, 'SBS_SIZEGRIP': 0x0010,
    'IDOK': 1, 'IDCANCEL': 2, 'IDABORT': 3, 'IDRETRY': 4, 'IDIGNORE': 5, 'IDYES': 6, 'IDNO': 7, 'IDCLOSE': 8,
    'IDHELP': 9, 'IDC_STATIC': -1,
}

# The predefined control classes (their atoms in a template).
BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR, COMBOBOX = 0x80, 0x81, 0x82, 0x83, 0x84, 0x85
CHILD = 0x50000000  # WS_CHILD | WS_VISIBLE
TABSTOP, GROUP, BORDER = 0x00010000, 0x00020000, 0x00800000

# The control statements: class, style without a style given, style a given
# style is added to, and whether the statement starts with a text.
CONTROL_KINDS = {
    'LTEXT': (STATIC, CHILD | GROUP | 0x0, CHILD | 0x0, True),
    'RTEXT': (STATIC, CHILD | GROUP | 0x2, CHILD | 0x2, True),
    'CTEXT': (STATIC, CHILD | GROUP | 0x1, CHILD | 0x1, True),
    'PUSHBUTTON': (BUTTON, CHILD | TABSTOP | 0x0, CHILD | TABSTOP | 0x0, True),
    'DEFPUSHBUTTON': (BUTTON, CHILD | TABSTOP | 0x1, CHILD | TABSTOP | 0x1, True),
    'CHECKBOX': (BUTTON, CHILD | TABSTOP | 0x2, CHILD | TABSTOP | 0x2, True),
    'AUTOCHECKBOX': (BUTTON, CHILD | TABSTOP | 0x3, CHILD | TABSTOP | 0x3, True),
    'RADIOBUTTON': (BUTTON, CHILD | TABSTOP | 0x4, CHILD | 0x4, True),
    'AUTORADIOBUTTON': (BUTTON, CHILD | TABSTOP | 0x9, CHILD | 0x9, True),
    'GROUPBOX': (BUTTON, CHILD | 0x7, CHILD | 0x7, True),
    'EDITTEXT': (EDIT, CHILD | BORDER | TABSTOP, CHILD | BORDER | TABSTOP, False),
    'LISTBOX': (LISTBOX, CHILD | BORDER | 0x1, CHILD | BORDER | 0x1, False),
    'COMBOBOX': (COMBOBOX, CHILD | TABSTOP | 0x1, CHILD, False),
    'SCROLLBAR': (SCROLLBAR, CHILD, CHILD, False),
    'ICON': (STATIC, CHILD | 0x3, CHILD | 0x3, True),
}

DEFAULT_DIALOG_STYLE = 0x80880000  # WS_POPUP | WS_BORDER | WS_SYSMENU
WS_CAPTION = 0x00C00000
DS_SETFONT = 0x40
DEFAULT_CHARSET = 1
# Bounds on what one script may hold: include depth and tokens.
MAX_INCLUDE_DEPTH = 16
MAX_TOKENS = 4000000


class RcError(Exception):
    pass


# ---- Preprocessing -----------------------------------------------------------

def strip_comments(text):
    """Removes // and /* */ comments outside strings, keeping line breaks."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '\n':
                if text[j] == '\\':
                    j += 2
                    continue
                if text[j] == '"':
                    if j + 1 < n and text[j + 1] == '"':
                        j += 2
                        continue
                    break
                j += 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            if j < 0:
                raise RcError('comment without end')
            out.append('\n' * text.count('\n', i, j))
            i = j + 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def preprocess(path, defines, depth=0, header=False, read=None):
    """The script's lines without directives (a header gives none), with
    #define names collected; returns (line number, text) pairs. The files
    read are added to the list read."""
    if read is not None:
        read.append(os.path.abspath(path))
    if depth > MAX_INCLUDE_DEPTH:
        raise RcError('%s: includes nested too deep' % path)
    try:
        with open(path, 'rb') as f:
            raw = f.read()
    except OSError as e:
        raise RcError('%s: %s' % (path, e.strerror))
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError:
        raise RcError('%s: not UTF-8' % path)
    text = strip_comments(text.replace('\r\n', '\n').replace('\\\n', ''))
    lines = []
    active = [True]
    for number, line in enumerate(text.split('\n'), 1):
        stripped = line.strip()
        if stripped.startswith('#'):
            words = stripped[1:].split(None, 2)
            word = words[0] if words else ''
            if word in ('ifdef', 'ifndef'):
                known = len(words) > 1 and words[1] in defines
                active.append(active[-1] and (known if word == 'ifdef' else not known))
            elif word == 'else':
                if len(active) < 2:
                    raise RcError('%s:%d: #else without #if' % (path, number))
                active[-1] = active[-2] and not active[-1]
            elif word == 'endif':
                if len(active) < 2:
                    raise RcError('%s:%d: #endif without #if' % (path, number))
                active.pop()
            elif not active[-1]:
                pass
            elif word == 'define':
                if len(words) < 2 or not re.fullmatch(r'[A-Za-z_]\w*', words[1]):
                    raise RcError('%s:%d: bad #define' % (path, number))
                defines[words[1]] = words[2] if len(words) > 2 else ''
            elif word == 'undef':
                if len(words) > 1:
                    defines.pop(words[1], None)
            elif word == 'include':
                m = re.fullmatch(r'#\s*include\s*[<"]([^>"]+)[>"]', stripped)
                if not m:
                    raise RcError('%s:%d: bad #include' % (path, number))
                name = os.path.join(os.path.dirname(path), m.group(1))
                preprocess(name, defines, depth + 1, True, read)
            elif word == 'pragma':
                pass
            else:
                raise RcError('%s:%d: unknown directive #%s' % (path, number, word))
            lines.append((number, ''))
        elif active[-1] and not header:
            lines.append((number, line))
        else:
            lines.append((number, ''))
    if len(active) != 1:
        raise RcError('%s: #if without #endif' % path)
    return lines


# ---- Tokens ------------------------------------------------------------------

TOKEN = re.compile(r'''\s*(?:
    (?P<str>L?"(?:[^"\\\n]|\\.|"")*")
  | (?P<num>0[xX][0-9A-Fa-f]+[lLuU]*|\d+[lLuU]*)
  | (?P<name>[A-Za-z_][\w.]*)
  | (?P<op>[,|&^+\-*/%~(){}])
  )''', re.X)

ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', 'a': '\a', 'b': '\b', 'f': '\f', 'v': '\v', '\\': '\\', '"': '"',
           "'": "'", '?': '?'}


def unquote(token):
    body = token[token.index('"') + 1:-1]
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == '"':  # "" stands for one quote
            out.append('"')
            i += 2
        elif c == '\\' and i + 1 < len(body):
            e = body[i + 1]
            if e == 'x':
                m = re.match(r'[0-9A-Fa-f]{1,4}', body[i + 2:])
                if not m:
                    raise RcError('bad \\x escape')
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
            elif e in '01234567':
                m = re.match(r'[0-7]{1,3}', body[i + 1:])
                out.append(chr(int(m.group(0), 8)))
                i += 1 + len(m.group(0))
            else:
                out.append(ESCAPES.get(e, '\\' + e))
                i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


class Tokens:
    def __init__(self, lines, defines, path):
        self.items = []  # (kind, value, line)
        self.path = path
        for number, line in lines:
            pos = 0
            while pos < len(line):
                if not line[pos:].strip():
                    break
                m = TOKEN.match(line, pos)
                if not m:
                    raise RcError('%s:%d: cannot read "%s"' % (path, number, line[pos:].strip()[:20]))
                pos = m.end()
                self.add(m, defines, number, 0)
                if len(self.items) > MAX_TOKENS:
                    raise RcError('%s: script too long' % path)
        self.at = 0

    def add(self, m, defines, number, depth):
        if m.group('name') and m.group('name') in defines and depth < 32:
            # A defined name stands for its text, read again.
            text = defines[m.group('name')]
            pos = 0
            while pos < len(text) and text[pos:].strip():
                sub = TOKEN.match(text, pos)
                if not sub:
                    raise RcError('%s:%d: cannot read the value of %s' % (self.path, number, m.group('name')))
                pos = sub.end()
                self.add(sub, defines, number, depth + 1)
            return
        for kind in ('str', 'num', 'name', 'op'):
            if m.group(kind) is not None:
                self.items.append((kind, m.group(kind), number))
                return

    def peek(self, ahead=0):
        i = self.at + ahead
        return self.items[i] if i < len(self.items) else ('end', '', self.items[-1][2] if self.items else 0)

    def next(self):
        t = self.peek()
        self.at += 1
        return t

    def fail(self, what):
        kind, value, line = self.peek()
        raise RcError('%s:%d: %s, found "%s"' % (self.path, line, what, value or 'end of file'))

    def is_op(self, op, ahead=0):
        k, v, _ = self.peek(ahead)
        return k == 'op' and v == op

    def is_word(self, word, ahead=0):
        k, v, _ = self.peek(ahead)
        return k == 'name' and v.upper() == word

    def expect_op(self, op):
        if not self.is_op(op):
            self.fail('"%s" expected' % op)
        self.next()

    def comma(self):
        if self.is_op(','):
            self.next()


# ---- Expressions -------------------------------------------------------------

def number_value(text):
    digits = text.rstrip('lLuU')
    return int(digits, 16) if digits[:2].lower() == '0x' else int(digits, 10)


def primary(t):
    kind, value, _ = t.peek()
    if kind == 'num':
        t.next()
        return number_value(value)
    if kind == 'name' and value in WINDOWS_NAMES:
        t.next()
        return WINDOWS_NAMES[value]
    if t.is_op('('):
        t.next()
        v = expression(t)
        t.expect_op(')')
        return v
    if t.is_op('-'):
        t.next()
        return -primary(t)
    if t.is_op('~'):
        t.next()
        return ~primary(t)
    if t.is_op('+'):
        t.next()
        return primary(t)
    t.fail('a number expected')


BINARY_LEVELS = [('|',), ('^',), ('&',), ('+', '-'), ('*', '/', '%')]


def binary(t, level, without_or=False):
    if level == len(BINARY_LEVELS):
        return primary(t)
    v = binary(t, level + 1, without_or)
    while True:
        k, op, _ = t.peek()
        if k != 'op' or op not in BINARY_LEVELS[level] or (without_or and op == '|'):
            return v
        t.next()
        w = binary(t, level + 1, without_or)
        if op == '|':
            v |= w
        elif op == '^':
            v ^= w
        elif op == '&':
            v &= w
        elif op == '+':
            v += w
        elif op == '-':
            v -= w
        elif op == '*':
            v *= w
        elif w == 0:
            t.fail('division by zero')
        elif op == '/':
            v = int(v / w)
        else:
            v = v - int(v / w) * w


def expression(t):
    return binary(t, 0)


def style_expression(t, start):
    """A style: terms joined by '|', each added to start, or taken from it
    after NOT."""
    style = start
    while True:
        negate = False
        if t.is_word('NOT'):
            t.next()
            negate = True
        v = binary(t, 1, True) & 0xFFFFFFFF
        style = (style & ~v) if negate else (style | v)
        if not t.is_op('|'):
            return style & 0xFFFFFFFF
        t.next()


# ---- Dialog statements -------------------------------------------------------

def word16(v):
    return struct.pack('<H', v & 0xFFFF)


def word32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def text16(s):
    data = s.encode('utf-16-le')
    return data + b'\0\0'


def name_or_ordinal(value):
    """A name field: 0xFFFF and a number, else a text."""
    if isinstance(value, int):
        return b'\xff\xff' + word16(value)
    return text16(value)


def resource_ref(t, what):
    """A number, or a name or text taken in capitals (a resource name)."""
    kind, value, _ = t.peek()
    if kind == 'str':
        t.next()
        return unquote(value).upper()
    if kind == 'name' and value not in WINDOWS_NAMES and value.upper() != 'NOT':
        t.next()
        return value.upper()
    if kind in ('num', 'op'):
        return expression(t) & 0xFFFF
    t.fail('%s expected' % what)


def text_value(t):
    kind, value, _ = t.peek()
    if kind != 'str':
        t.fail('a text in quotes expected')
    t.next()
    return unquote(value)


class Control:
    def __init__(self):
        self.cls = None  # an atom or a class name
        self.text = ''
        self.id = 0
        self.x = self.y = self.cx = self.cy = 0
        self.style = 0
        self.ex_style = 0
        self.help_id = 0


def control_statement(t, extended):
    kind, word, _ = t.next()
    word = word.upper()
    c = Control()
    if word == 'CONTROL':
        kind, value, _ = t.peek()
        c.text = text_value(t) if kind == 'str' else expression(t) & 0xFFFF
        t.comma()
        c.id = expression(t)
        t.comma()
        kind, value, _ = t.peek()
        if kind == 'str':
            t.next()
            c.cls = unquote(value).upper()
        elif kind == 'name' and value not in WINDOWS_NAMES:
            t.next()
            c.cls = value.upper()
        else:
            c.cls = expression(t) & 0xFFFF
        t.comma()
        c.style = style_expression(t, CHILD)
        t.comma()
        c.x = expression(t)
        t.comma()
        c.y = expression(t)
        t.comma()
        c.cx = expression(t)
        t.comma()
        c.cy = expression(t)
        if t.is_op(','):
            t.next()
            c.ex_style = expression(t)
            if extended and t.is_op(','):
                t.next()
                c.help_id = expression(t)
        return c
    if word not in CONTROL_KINDS:
        t.fail('a control expected')
    cls, default_style, base_style, has_text = CONTROL_KINDS[word]
    c.cls = cls
    if word == 'ICON':
        c.text = resource_ref(t, 'an icon name')
        t.comma()
    elif has_text:
        c.text = text_value(t)
        t.comma()
    c.id = expression(t)
    t.comma()
    c.x = expression(t)
    t.comma()
    c.y = expression(t)
    if word == 'ICON':
        # An icon takes the size of its image: a width and height given are
        # read and dropped.
        if t.is_op(','):
            t.next()
            expression(t)
            t.comma()
            expression(t)
    else:
        t.comma()
        c.cx = expression(t)
        t.comma()
        c.cy = expression(t)
    c.style = default_style
    if t.is_op(','):
        t.next()
        c.style = style_expression(t, base_style)
        if t.is_op(','):
            t.next()
            c.ex_style = expression(t)
            if extended and t.is_op(','):
                t.next()
                c.help_id = expression(t)
    return c


class Dialog:
    def __init__(self, name, extended):
        self.name = name
        self.extended = extended
        self.x = self.y = self.cx = self.cy = 0
        self.help_id = 0
        self.style = None
        self.ex_style = 0
        self.caption = None
        self.font = None  # (size, face, weight, italic, charset)
        self.menu = None
        self.cls = None
        self.controls = []

    def bytes(self):
        style = DEFAULT_DIALOG_STYLE if self.style is None else self.style
        if self.caption is not None:
            style |= WS_CAPTION
        if self.font is not None:
            style |= DS_SETFONT
        out = bytearray()
        if self.extended:
            out += word16(1) + word16(0xFFFF) + word32(self.help_id) + word32(self.ex_style) + word32(style)
        else:
            out += word32(style) + word32(self.ex_style)
        out += word16(len(self.controls))
        for v in (self.x, self.y, self.cx, self.cy):
            out += word16(v)
        out += b'\0\0' if self.menu is None else name_or_ordinal(self.menu)
        out += b'\0\0' if self.cls is None else name_or_ordinal(self.cls)
        out += text16(self.caption or '')
        if self.font is not None:
            size, face, weight, italic, charset = self.font
            out += word16(size)
            if self.extended:
                out += word16(weight) + bytes([italic & 0xFF, charset & 0xFF])
            out += text16(face)
        for c in self.controls:
            while len(out) % 4:
                out += b'\0'
            if self.extended:
                out += word32(c.help_id) + word32(c.ex_style) + word32(c.style)
            else:
                out += word32(c.style) + word32(c.ex_style)
            for v in (c.x, c.y, c.cx, c.cy):
                out += word16(v)
            out += word32(c.id) if self.extended else word16(c.id)
            out += name_or_ordinal(c.cls)
            out += name_or_ordinal(c.text)
            out += word16(0)
        return bytes(out)


def dialog_statement(t, name, extended):
    d = Dialog(name, extended)
    d.x = expression(t)
    t.comma()
    d.y = expression(t)
    t.comma()
    d.cx = expression(t)
    t.comma()
    d.cy = expression(t)
    if extended and t.is_op(','):
        t.next()
        d.help_id = expression(t)
    while not (t.is_word('BEGIN') or t.is_op('{')):
        kind, value, _ = t.peek()
        word = value.upper() if kind == 'name' else ''
        t.next()
        if word == 'STYLE':
            d.style = style_expression(t, 0)
        elif word == 'EXSTYLE':
            d.ex_style = expression(t)
        elif word == 'CAPTION':
            d.caption = text_value(t)
        elif word == 'FONT':
            size = expression(t)
            t.comma()
            face = text_value(t)
            extra = []
            while t.is_op(','):
                t.next()
                extra.append(expression(t))
            weight = extra[0] if len(extra) > 0 else 0
            italic = extra[1] if len(extra) > 1 else 0
            charset = extra[2] if len(extra) > 2 else DEFAULT_CHARSET
            d.font = (size, face, weight, italic, charset)
        elif word == 'MENU':
            d.menu = resource_ref(t, 'a menu name')
        elif word == 'CLASS':
            d.cls = resource_ref(t, 'a class name')
        elif word in ('LANGUAGE',):
            expression(t)
            t.comma()
            expression(t)
        elif word in ('VERSION', 'CHARACTERISTICS'):
            expression(t)
        else:
            t.at -= 1
            t.fail('a dialog statement or BEGIN expected')
    t.next()
    while not (t.is_word('END') or t.is_op('}')):
        if t.peek()[0] == 'end':
            t.fail('END expected')
        if t.peek()[0] != 'name':
            t.fail('a control expected')
        d.controls.append(control_statement(t, extended))
        if len(d.controls) > 0xFFFF:
            t.fail('too many controls')
    t.next()
    return d


def read_script(path, read=None):
    defines = {}
    t = Tokens(preprocess(path, defines, read=read), defines, path)
    dialogs = []
    while t.peek()[0] != 'end':
        if t.is_word('LANGUAGE'):
            t.next()
            expression(t)
            t.comma()
            expression(t)
            continue
        name = resource_ref(t, 'a resource name')
        kind, word, _ = t.next()
        word = word.upper() if kind == 'name' else ''
        # Memory options of old scripts are read and dropped.
        while word in ('DISCARDABLE', 'MOVEABLE', 'PURE', 'IMPURE', 'PRELOAD', 'LOADONCALL', 'FIXED'):
            kind, word, _ = t.next()
            word = word.upper() if kind == 'name' else ''
        if word not in ('DIALOG', 'DIALOGEX'):
            t.at -= 1
            t.fail('DIALOG or DIALOGEX expected')
        if any(d.name == name for d in dialogs):
            t.fail('dialog %s given twice' % name)
        dialogs.append(dialog_statement(t, name, word == 'DIALOGEX'))
    return dialogs


def main(argv):
    args = argv[1:]
    try:
        if len(args) == 3 and args[0] == '--stdout':
            dialogs = read_script(args[1])
            wanted = args[2].upper()
            for d in dialogs:
                if str(d.name) == wanted:
                    sys.stdout.buffer.write(d.bytes())
                    return 0
            raise RcError('%s: no dialog %s' % (args[1], args[2]))
        name = None
        depends = None
        while len(args) >= 2 and args[0] in ('--name', '--depends'):
            if args[0] == '--name':
                name = args[1].upper()
            else:
                depends = args[1]
            args = args[2:]
        if len(args) != 3 or args[0] != '--out-dir':
            sys.stderr.write(__doc__)
            return 2
        out_dir, path = args[1], args[2]
        read = []
        dialogs = read_script(path, read)
        if depends is not None:
            with open(depends, 'w') as f:
                f.write(''.join(r + '\n' for r in read))
        if name is not None:
            dialogs = [d for d in dialogs if str(d.name) == name]
            if not dialogs:
                raise RcError('%s: no dialog %s' % (path, name))
        os.makedirs(out_dir, exist_ok=True)
        for n, d in enumerate(dialogs):
            if not re.fullmatch(r'[A-Za-z0-9_]+', str(d.name)):
                raise RcError('%s: dialog name %s needs letters, digits or _' % (path, d.name))
            out = os.path.join(out_dir, 'dialog%d.bin' % n)
            data = d.bytes()
            old = None
            if os.path.exists(out):
                with open(out, 'rb') as f:
                    old = f.read()
            if old != data:
                with open(out, 'wb') as f:
                    f.write(data)
            print('%s %s' % (d.name, out))
        return 0
    except RcError as e:
        sys.stderr.write('rc_dialogs: %s\n' % e)
        return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
