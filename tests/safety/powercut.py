#!/usr/bin/env python3
# tests/safety/powercut.py - the power-cut check of a prune: the file operations of a real run,
# taken from strace, and every state of the directory that a power cut could leave after each of
# them, built in place and handed to the next run, which must finish the prune.
#
# The model of the disk: metadata operations (a file created, unlinked, renamed, linked or
# truncated, an extended attribute set or removed) persist in their order, and any flush (fsync
# or fdatasync of any file or directory, sync, syncfs) persists every metadata operation before
# it. A data write (write, pwrite, writev, pwritev) becomes durable when its file is flushed after
# it; until then it may be lost, or torn at a 4 KiB boundary, on its own. sync_file_range makes
# nothing durable, and fallocate keeping the size (blocks taken ahead) changes no byte. A power
# cut after an operation leaves every unflushed write done, or one of them lost or torn, or the
# last few unflushed metadata operations not done.
#
# A state keeps the real files, since the program names them by device and inode: the run is
# killed by strace where the cut falls, so the directory holds its files with everything done,
# and the losses are then applied in place from what the trace said: bytes written back, files
# cut or extended, renames undone, names of creations that did not persist removed. An unlink that
# did not persist is made to return 0 without unlinking (strace's retval injection), so its file
# is still there; a state that needs back a file whose last name went otherwise is left out and
# counted as such.
#
#   powercut.py --binary PATH --faketime-lib PATH --scratch DIR --log NAME --original FILE
#               --kept FILE --times T1 T2 T3 [--append FILE] [--own-log] [--title TEXT]
#               [--archive NAME --gone FILE] -- JOB-ARGUMENTS...
#
# The run's directory starts with the log NAME holding FILE; the prune of JOB-ARGUMENTS at the
# faketime T1 keeps the part in --kept. After each state the next run (a plain run of the same
# job at T2) must end with exit 0 and leave the log holding exactly the kept part (then the text
# of --append, which is appended after the cut and before the next run), and a third run at T3
# must end with exit 0 and leave the same. The next run prunes as well, so a state in which nothing
# had happened yet must end with the kept part too. A state whose log is wrong afterwards is lost;
# one whose next or third run does not end with exit 0 is stuck. With --own-log the log is the
# program's own activity log, to which every run adds its lines: it must hold the kept part
# first, then no line of FILE again (stamp lines and empty ones aside). Prints its figures (with
# POWERCUT_VERBOSE set, also why each state left out was left out); exits 1 when a state was lost
# or stuck, 2 when the check itself cannot go on. With --archive, a job that keeps what it cuts:
# after each of the two runs the archive NAME must also pass gzip -t and hold, decompressed, exactly
# the bytes of --gone, every cut byte once; a state where it does not is lost too.
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys

Block = 4096
TracedCalls = '%file,%desc,fsync,fdatasync,sync,syncfs,sync_file_range'
StringLimit = 4 * 1024 * 1024
Attempts = 4
RunSeconds = 120
Metadata = {'create', 'unlink', 'rename', 'link', 'truncate', 'setxattr', 'removexattr'}
# Calls that change files in ways this model does not know: a run that makes one on a file of the
# directory cannot be judged, and the check says so rather than pass it.
Unmodelled = {'copy_file_range', 'sendfile', 'splice', 'mkdir', 'mkdirat', 'rmdir', 'symlink',
              'symlinkat', 'mknod', 'mknodat', 'chdir', 'fchdir', 'openat2', 'io_uring_setup', 'io_submit'}


class CheckError(Exception):
    pass


NotKilled = 'the run did not end where it was killed'
OtherWay = 'the run went another way than the clean one'
OtherOperations = 'the run made other file operations than the clean one'
Unlucky = (NotKilled, OtherWay, OtherOperations)


# ---- the trace ---------------------------------------------------------------------------------

class Call:
    def __init__(self, name, args, result, injected, occurrence):
        self.name = name
        self.args = args              # the arguments as strace printed them, split at the top level
        self.result = result          # the return value; None when the call never returned
        self.injected = injected      # strace made it return without running it
        self.occurrence = occurrence  # the how-many-th call of its name, as strace's when= counts

    def Succeeded(self):
        return self.result is not None and self.result >= 0 and not self.injected


def SplitTopLevel(text):
    parts, depth, current, quoted = [], 0, [], False
    for char in text:
        if quoted:
            quoted = char != '"'
        elif char == '"':
            quoted = True
        elif char in '([{<':
            depth += 1
        elif char in ')]}>':
            depth -= 1
        elif char == ',' and depth == 0:
            parts.append(''.join(current).strip())
            current = []
            continue
        current.append(char)
    if current or parts:
        parts.append(''.join(current).strip())
    return parts


def ClosingParenthesis(text, start):
    depth, quoted = 0, False
    for at in range(start, len(text)):
        char = text[at]
        if quoted:
            quoted = char != '"'
        elif char == '"':
            quoted = True
        elif char in '([{':
            depth += 1
        elif char in ')]}':
            depth -= 1
            if depth == 0:
                return at
    raise CheckError('a call without its closing parenthesis: %.120s' % text)


def Unhex(text):
    """The bytes of a string that strace printed with -xx ("\\x41\\x42")."""
    return bytes.fromhex(text.replace('\\x', ''))


def StringArgument(argument):
    match = re.fullmatch(r'"((?:\\x[0-9a-f]{2})*)"(\.\.\.)?', argument)
    if not match:
        raise CheckError('not a string: %.80s' % argument)
    if match.group(2):
        raise CheckError('strace cut a string short')
    return Unhex(match.group(1))


def IovecData(argument):
    """The bytes of an iovec array, in order."""
    if '...' in re.sub(r'"(?:\\x[0-9a-f]{2})*"', '', argument):
        raise CheckError('strace cut an iovec array short')
    return b''.join(Unhex(text) for text in re.findall(r'iov_base="((?:\\x[0-9a-f]{2})*)"', argument))


def Decoration(argument):
    """The path that -y shows after a file descriptor ("5<\\x2f...>"), or None."""
    match = re.search(r'<((?:\\x[0-9a-f]{2})*)>$', argument)
    return Unhex(match.group(1)).decode('latin-1') if match else None


def FdNumber(argument):
    if argument.startswith('AT_FDCWD'):
        return 'cwd'
    match = re.match(r'-?\d+', argument)
    if not match:
        raise CheckError('not a file descriptor: %.80s' % argument)
    return int(match.group(0))


def MakeCall(text, name, occurrence):
    open_at = text.index('(')
    close_at = ClosingParenthesis(text, open_at)
    tail = text[close_at + 1:].strip()
    match = re.match(r'= (-?\d+|0x[0-9a-f]+)', tail)
    result = int(match.group(1), 0) if match else None
    return Call(name, SplitTopLevel(text[open_at + 1:close_at]), result, '(INJECTED)' in tail, occurrence)


def ParseTrace(path):
    """The calls of a trace written by strace -f, in the order they began."""
    calls, pending, counts = [], {}, {}
    with open(path, encoding='latin-1') as trace:
        for line in trace:
            match = re.match(r'(\d+) +(.*)$', line.rstrip('\n'))
            if not match or match.group(2)[:3] in ('+++', '---'):
                continue
            pid, rest = match.groups()
            resumed = re.match(r'<\.\.\. [a-z0-9_]+ resumed>(.*)$', rest)
            if resumed:
                if pid in pending:
                    name, head, place, occurrence = pending.pop(pid)
                    calls[place] = MakeCall(head + resumed.group(1), name, occurrence)
                continue
            name = re.match(r'([a-z0-9_]+)\(', rest).group(1)
            counts[name] = counts.get(name, 0) + 1
            if rest.endswith('<unfinished ...>'):
                calls.append(None)
                pending[pid] = (name, rest[:-len('<unfinished ...>')].rstrip(), len(calls) - 1, counts[name])
            else:
                calls.append(MakeCall(rest, name, counts[name]))
    # A call still unfinished when the run was killed never returned.
    for name, head, place, occurrence in pending.values():
        calls[place] = MakeCall(head + ') = ?', name, occurrence)
    return calls


# ---- the file operations of a run --------------------------------------------------------------

class Op:
    def __init__(self, kind, call, **fields):
        self.kind = kind    # a metadata kind, 'write', 'flush' or 'syncall'
        self.call = call    # the place of its call in the trace
        self.executed = True
        self.obj = None     # the file it is about: 'init:NAME' or 'new:N'
        self.__dict__.update(fields)

    def Shape(self):
        """What must be the same in two runs for a state of one to be built from the other."""
        return (self.kind, self.obj, getattr(self, 'name', None), getattr(self, 'newName', None),
                getattr(self, 'offset', None), len(getattr(self, 'data', b'')), getattr(self, 'length', None))

    def Describe(self):
        where = getattr(self, 'name', None) or getattr(self, 'title', None) or self.obj
        if self.kind == 'write':
            return 'write of %d bytes at %d to %s' % (len(self.data), self.offset, where)
        if self.kind == 'truncate':
            return 'truncate of %s to %d' % (where, self.length)
        if self.kind == 'rename':
            return 'rename of %s to %s' % (self.name, self.newName)
        if self.kind == 'flush':
            return 'flush of %s' % ({'dir': 'the directory', 'other': 'another file'}.get(self.title, self.title))
        return '%s of %s' % (self.kind, where)


class Description:
    """An open file description: descriptors made by dup share it, and its position."""

    def __init__(self, kind, obj=None, append=False):
        self.kind = kind    # 'file' (of the directory), 'dir' (the directory) or 'other'
        self.obj = obj
        self.position = 0
        self.append = append


def BuildOps(calls, directory, initial):
    """The file operations on the directory's files, from a run's calls."""
    ops, names, sizes, fds = [], {}, {}, {}
    for name, data in initial.items():
        names[name] = 'init:' + name
        sizes['init:' + name] = len(data)

    def Where(dirArgument, pathBytes):
        path = pathBytes.decode('latin-1')
        if not path.startswith('/'):
            base = directory
            if dirArgument is not None and FdNumber(dirArgument) != 'cwd':
                base = Decoration(dirArgument)
                if base is None:
                    raise CheckError('a call at a descriptor without its path')
            path = os.path.join(base, path)
        path = os.path.normpath(path)
        if path == directory:
            return 'dir', None
        if os.path.dirname(path) == directory:
            return 'file', os.path.basename(path)
        if path.startswith(directory + '/'):
            raise CheckError('a file below the directory: %s' % path)
        return 'other', None

    def Open(fd):
        return fds.get(fd) or Description('other')

    def Named(kind, name, place, what):
        if kind != 'file':
            return None
        if name not in names:
            raise CheckError('%s of %s, which the model does not know' % (what, name))
        return names[name]

    def NameOf(obj):
        return next((name for name, named in names.items() if named == obj), obj)

    def Write(place, description, offset, data):
        if description.kind != 'file' or not data:
            return
        ops.append(Op('write', place, obj=description.obj, offset=offset, data=data, title=NameOf(description.obj)))
        sizes[description.obj] = max(sizes[description.obj], offset + len(data))

    for place, call in enumerate(calls):
        name, args = call.name, call.args
        if name in Unmodelled:
            touched = [Where(None, StringArgument(a))[0] for a in args if a.startswith('"')]
            touched += [Where(None, Decoration(a).encode('latin-1'))[0] for a in args if Decoration(a)]
            if name in ('chdir', 'fchdir') or 'file' in touched or 'dir' in touched:
                raise CheckError('the run calls %s on the directory, which this model does not know' % name)
            continue
        if name == 'close':
            fds.pop(FdNumber(args[0]), None)
            continue
        if name == 'fallocate':
            # Blocks taken ahead, the size kept, change no byte the model knows; any other kind does.
            if args[1].strip() != 'FALLOC_FL_KEEP_SIZE' and Open(FdNumber(args[0])).kind == 'file':
                raise CheckError('the run calls fallocate %s on a file of the directory' % args[1])
            continue
        if name == 'mmap' and call.Succeeded() and 'MAP_SHARED' in args[3] and 'PROT_WRITE' in args[2]:
            if Open(FdNumber(args[4])).kind == 'file':
                raise CheckError('the run maps a file of the directory for writing')
            continue
        if name == 'unlink' or name == 'unlinkat':
            pathArgument = args[0] if name == 'unlink' else args[1]
            if name == 'unlinkat' and 'AT_REMOVEDIR' in args[2]:
                if Where(args[0], StringArgument(pathArgument))[0] != 'other':
                    raise CheckError('the run removes a directory in the directory')
                continue
            if call.result is None or call.result < 0:
                continue
            kind, fileName = Where(args[0] if name == 'unlinkat' else None, StringArgument(pathArgument))
            obj = Named(kind, fileName, place, 'an unlink')
            if obj is None:
                continue
            op = Op('unlink', place, obj=obj, name=fileName)
            op.executed = not call.injected
            ops.append(op)
            if op.executed:
                del names[fileName]
            continue
        if not call.Succeeded():
            continue
        if name in ('open', 'openat', 'creat'):
            if name == 'openat':
                dirArgument, pathArgument, flags = args[0], args[1], args[2]
            elif name == 'open':
                dirArgument, pathArgument, flags = None, args[0], args[1]
            else:
                dirArgument, pathArgument, flags = None, args[0], 'O_WRONLY|O_CREAT|O_TRUNC'
            kind, fileName = Where(dirArgument, StringArgument(pathArgument))
            if kind == 'file':
                if fileName not in names:
                    if 'O_CREAT' not in flags:
                        raise CheckError('an open of %s, which the model does not know' % fileName)
                    obj = 'new:%d' % len(ops)
                    ops.append(Op('create', place, obj=obj, name=fileName))
                    names[fileName] = obj
                    sizes[obj] = 0
                elif 'O_TRUNC' in flags:
                    ops.append(Op('truncate', place, obj=names[fileName], name=fileName, length=0))
                    sizes[names[fileName]] = 0
                fds[call.result] = Description('file', names[fileName], 'O_APPEND' in flags)
            else:
                fds[call.result] = Description(kind)
        elif name in ('dup', 'dup2', 'dup3') or (name == 'fcntl' and args[1].startswith('F_DUPFD')):
            fds[call.result] = Open(FdNumber(args[0]))
        elif name in ('read', 'readv'):
            Open(FdNumber(args[0])).position += call.result
        elif name == 'lseek':
            Open(FdNumber(args[0])).position = call.result
        elif name in ('write', 'writev'):
            description = Open(FdNumber(args[0]))
            data = StringArgument(args[1]) if name == 'write' else IovecData(args[1])
            if description.append and description.kind == 'file':
                description.position = sizes[description.obj]
            Write(place, description, description.position, data[:call.result])
            description.position += call.result
        elif name in ('pwrite64', 'pwritev', 'pwritev2'):
            description = Open(FdNumber(args[0]))
            data = StringArgument(args[1]) if name == 'pwrite64' else IovecData(args[1])
            Write(place, description, int(args[3], 0), data[:call.result])
        elif name in ('ftruncate', 'truncate'):
            if name == 'ftruncate':
                description = Open(FdNumber(args[0]))
                obj, fileName = (description.obj, None) if description.kind == 'file' else (None, None)
            else:
                kind, fileName = Where(None, StringArgument(args[0]))
                obj = Named(kind, fileName, place, 'a truncate')
            if obj is not None:
                ops.append(Op('truncate', place, obj=obj, name=fileName, title=NameOf(obj), length=int(args[1], 0)))
                sizes[obj] = int(args[1], 0)
        elif name in ('rename', 'renameat', 'renameat2', 'link', 'linkat'):
            if name in ('rename', 'link'):
                old, new = Where(None, StringArgument(args[0])), Where(None, StringArgument(args[1]))
            else:
                old, new = Where(args[0], StringArgument(args[1])), Where(args[2], StringArgument(args[3]))
            if old[0] == 'other' and new[0] == 'other':
                continue
            if old[0] != 'file' or new[0] != 'file' or (name == 'renameat2' and 'RENAME_EXCHANGE' in args[4]):
                raise CheckError('a %s the model does not know' % name)
            obj = Named('file', old[1], place, 'a ' + name)
            kind = 'rename' if name.startswith('rename') else 'link'
            ops.append(Op(kind, place, obj=obj, name=old[1], newName=new[1]))
            if kind == 'rename':
                del names[old[1]]
            names[new[1]] = obj
        elif name in ('setxattr', 'lsetxattr', 'fsetxattr', 'removexattr', 'lremovexattr', 'fremovexattr'):
            if name.startswith('f'):
                description = Open(FdNumber(args[0]))
                obj = description.obj if description.kind == 'file' else None
            else:
                kind, fileName = Where(None, StringArgument(args[0]))
                obj = Named(kind, fileName, place, 'an attribute change')
            if obj is None:
                continue
            if 'setxattr' in name:
                ops.append(Op('setxattr', place, obj=obj, key=StringArgument(args[1]),
                              value=StringArgument(args[2])[:int(args[3], 0)]))
            else:
                ops.append(Op('removexattr', place, obj=obj, key=StringArgument(args[1])))
        elif name in ('fsync', 'fdatasync'):
            description = Open(FdNumber(args[0]))
            obj = description.obj if description.kind == 'file' else None
            ops.append(Op('flush', place, obj=obj, title=NameOf(obj) if obj else description.kind))
        elif name in ('sync', 'syncfs'):
            ops.append(Op('syncall', place))
    return ops


# ---- the states a power cut leaves -------------------------------------------------------------

def Variants(ops, done):
    """The ways a power cut right after the first `done` operations can leave them."""
    flushes = [at for at in range(done) if ops[at].kind in ('flush', 'syncall')]
    barrier = flushes[-1] if flushes else -1
    unflushedMetadata = [at for at in range(barrier + 1, done) if ops[at].kind in Metadata]
    variants = [('all',)]
    for at in range(done):
        op = ops[at]
        if op.kind != 'write':
            continue
        if any(ops[later].kind == 'syncall' or (ops[later].kind == 'flush' and ops[later].obj == op.obj)
               for later in range(at + 1, done)):
            continue
        variants.append(('lost', at))
        for boundary in range((op.offset // Block + 1) * Block, op.offset + len(op.data), Block):
            variants.append(('torn', at, boundary, 'front'))
            variants.append(('torn', at, boundary, 'back'))
    for count in range(1, len(unflushedMetadata) + 1):
        variants.append(('short', tuple(unflushedMetadata[-count:])))
    return variants


def Replay(ops, done, variant, initial):
    """The directory as the variant leaves it: names to files, and each file's bytes and
    attributes. With variant None every executed operation is done, as the run left it."""
    names = {name: 'init:' + name for name in initial}
    contents = {'init:' + name: bytearray(data) for name, data in initial.items()}
    attributes = {obj: {} for obj in contents}
    notDone = set(variant[1]) if variant and variant[0] == 'short' else set()
    for at in range(done):
        op = ops[at]
        if op.kind == 'create':
            contents[op.obj] = bytearray()
            attributes[op.obj] = {}
        if op.kind in Metadata and (at in notDone or (variant is None and not op.executed)):
            continue
        if op.kind == 'create':
            names[op.name] = op.obj
        elif op.kind == 'unlink':
            del names[op.name]
        elif op.kind == 'rename':
            names[op.newName] = names.pop(op.name)
        elif op.kind == 'link':
            names[op.newName] = names[op.name]
        elif op.kind == 'truncate':
            data = contents[op.obj]
            del data[op.length:]
            data.extend(bytes(op.length - len(data)))
        elif op.kind == 'setxattr':
            attributes[op.obj][op.key] = op.value
        elif op.kind == 'removexattr':
            attributes[op.obj].pop(op.key, None)
        elif op.kind == 'write':
            start, data = op.offset, op.data
            if variant and variant[0] in ('lost', 'torn') and variant[1] == at:
                if variant[0] == 'lost':
                    continue
                cut = variant[2] - op.offset
                if variant[3] == 'front':
                    data = data[:cut]
                else:
                    start, data = variant[2], data[cut:]
            target = contents[op.obj]
            if start > len(target):
                target.extend(bytes(start - len(target)))
            target[start:start + len(data)] = data
    return names, contents, attributes


def Signature(state):
    names, contents, attributes = state
    return tuple(sorted((name, obj, hashlib.sha256(contents[obj]).hexdigest(), tuple(sorted(attributes[obj].items())))
                        for name, obj in names.items()))


def DescribeVariant(ops, done, variant):
    after = 'after %s' % ops[done - 1].Describe() if done else 'before the first operation'
    if variant[0] == 'all':
        return after + ', all done'
    if variant[0] == 'lost':
        return after + ', the %s lost' % ops[variant[1]].Describe()
    if variant[0] == 'torn':
        return after + ', the %s torn at %d, its %s kept' % (ops[variant[1]].Describe(), variant[2], variant[3])
    return after + ', not done: ' + '; '.join(ops[at].Describe() for at in variant[1])


# ---- runs --------------------------------------------------------------------------------------

class Runner:
    def __init__(self, options):
        self.options = options
        self.directory = os.path.join(options.scratch, 'run')
        self.trace = os.path.join(options.scratch, 'trace.txt')

    def Environment(self, clock):
        environment = dict(os.environ, LD_PRELOAD=self.options.faketime_lib, FAKETIME=clock)
        return environment

    def SetUp(self):
        shutil.rmtree(self.directory, ignore_errors=True)
        os.makedirs(self.directory)
        shutil.copyfile(self.options.original, os.path.join(self.directory, self.options.log))

    # libfaketime keeps a semaphore and a shared memory file in /dev/shm for each process and
    # removes them from a destructor that the program's way out never runs.
    @staticmethod
    def RemoveFaketimeFiles(pid):
        for path in ('/dev/shm/faketime_shm_%d' % pid, '/dev/shm/sem.faketime_sem_%d' % pid):
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass

    # The same for a traced run: the names it made in /dev/shm, as the trace shows them (the
    # temporary semaphore name too, should it have been killed before renaming it).
    def RemoveTracedFaketimeFiles(self, calls):
        for call in calls:
            made = None
            if call.name == 'openat' and 'O_CREAT' in call.args[2] and call.Succeeded():
                made = call.args[1]
            elif call.name == 'link' and call.Succeeded():
                made = call.args[1]
            if made is None:
                continue
            path = StringArgument(made).decode('latin-1')
            if re.fullmatch(r'/dev/shm/[A-Za-z0-9._]+', path):
                try:
                    os.unlink(path)
                except FileNotFoundError:
                    pass

    def Traced(self, injections):
        """The prune traced, with strace's injections: its exit code and its calls."""
        command = ['strace', '-f', '-qq', '-y', '-xx', '-s', str(StringLimit), '-e', 'trace=' + TracedCalls,
                   '-o', self.trace]
        for injection in injections:
            command += ['-e', 'inject=' + injection]
        command += ['-E', 'LD_PRELOAD=' + self.options.faketime_lib, '-E', 'FAKETIME=' + self.options.times[0],
                    self.options.binary] + self.options.job
        try:
            process = subprocess.run(command, cwd=self.directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, timeout=RunSeconds)
        except subprocess.TimeoutExpired:
            raise CheckError('a traced run did not end in %d seconds' % RunSeconds)
        calls = ParseTrace(self.trace)
        self.RemoveTracedFaketimeFiles(calls)
        return process.returncode, calls

    def Plain(self, clock):
        """The job run as a nightly job runs it; its exit code, or 'hang'."""
        process = subprocess.Popen([self.options.binary] + self.options.job, cwd=self.directory,
                                   env=self.Environment(clock), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            code = process.wait(timeout=RunSeconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            code = 'hang'
        self.RemoveFaketimeFiles(process.pid)
        return code


def Listing(directory):
    return sorted(os.listdir(directory))


def BuildInPlace(directory, reality, state):
    """Turns the directory, which holds the run's files as `reality` says, into `state`. False
    when a file the state needs is no longer there."""
    realNames, _, _ = reality
    names, contents, attributes = state
    if Listing(directory) != sorted(realNames):
        raise CheckError('the directory holds %s, the trace explains %s' % (Listing(directory), sorted(realNames)))
    if not set(names.values()) <= set(realNames.values()):
        return False
    aside = {}
    for name, obj in sorted(realNames.items()):
        if obj in aside:
            os.unlink(os.path.join(directory, name))
        else:
            aside[obj] = os.path.join(directory, '.powercut-%d' % len(aside))
            os.rename(os.path.join(directory, name), aside[obj])
    placed = {}
    for name, obj in sorted(names.items()):
        path = os.path.join(directory, name)
        if obj in placed:
            os.link(placed[obj], path)
        else:
            os.rename(aside.pop(obj), path)
            placed[obj] = path
    for path in aside.values():
        os.unlink(path)
    for obj, path in placed.items():
        descriptor = os.open(path, os.O_WRONLY)
        try:
            data = bytes(contents[obj])
            written = 0
            while written < len(data):
                written += os.pwrite(descriptor, data[written:], written)
            os.ftruncate(descriptor, len(data))
        finally:
            os.close(descriptor)
        for key in os.listxattr(path):
            if key.encode('latin-1') not in attributes[obj]:
                os.removexattr(path, key)
        for key, value in attributes[obj].items():
            os.setxattr(path, key.decode('latin-1'), value)
    return True


# ---- the check ---------------------------------------------------------------------------------

def Main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--binary', required=True)
    parser.add_argument('--faketime-lib', required=True)
    parser.add_argument('--scratch', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--original', required=True)
    parser.add_argument('--kept', required=True)
    parser.add_argument('--times', nargs=3, required=True)
    parser.add_argument('--append')
    parser.add_argument('--own-log', action='store_true')
    parser.add_argument('--title', default='prune')
    parser.add_argument('--archive')
    parser.add_argument('--gone')
    parser.add_argument('job', nargs='+')
    options = parser.parse_args()
    options.scratch = os.path.realpath(options.scratch)
    os.makedirs(options.scratch, exist_ok=True)
    try:
        return Check(options)
    except CheckError as error:
        print('power cut, %s: cannot check: %s' % (options.title, error))
        return 2


def Check(options):
    runner = Runner(options)
    with open(options.original, 'rb') as original:
        initial = {options.log: original.read()}
    with open(options.kept, 'rb') as kept:
        expected = kept.read()
    appended = b''
    if options.append:
        with open(options.append, 'rb') as text:
            appended = text.read()
        expected += appended

    # libfaketime gives up its shared memory, with fewer calls, when another process left a file
    # of the name it wants (names go by process id): the clean run must be one that did not.
    for attempt in range(Attempts):
        runner.SetUp()
        code, cleanCalls = runner.Traced([])
        if code != 0:
            raise CheckError('the clean traced run failed')
        if not any(IsFaketimeCall(call) and call.result is not None and call.result < 0 and call.name == 'link'
                   for call in cleanCalls):
            break
    cleanOps = BuildOps(cleanCalls, runner.directory, initial)

    # Every distinct state, with the first place and variant that gives it.
    states, seen = [], set()
    for done in range(len(cleanOps) + 1):
        for variant in Variants(cleanOps, done):
            signature = Signature(Replay(cleanOps, done, variant, initial))
            if signature not in seen:
                seen.add(signature)
                states.append((done, variant))

    explored = lost = stuck = leftOut = 0
    findings, leftOutWhy = [], {}
    for done, variant in states:
        what = DescribeVariant(cleanOps, done, variant)
        # A run that went another way (libfaketime, as above) is made again.
        for attempt in range(Attempts):
            outcome = Explore(runner, cleanCalls, cleanOps, done, variant, initial, appended, expected)
            if outcome not in Unlucky:
                break
        if isinstance(outcome, str):
            leftOut += 1
            leftOutWhy[outcome] = leftOutWhy.get(outcome, 0) + 1
            if os.environ.get('POWERCUT_VERBOSE'):
                print('  left out: %s: %s' % (what, outcome))
            continue
        explored += 1
        isLost, isStuck, codes = outcome
        lost += isLost
        stuck += isStuck
        if isLost or isStuck:
            findings.append('%s%s: %s (exit %s, then %s)' % (
                'lost' if isLost else '', ' and stuck' if isLost and isStuck else 'stuck' if isStuck else '',
                what, codes[0], codes[1]))

    print('power cut, %s: %d file operations in the run (%d flushes), %d distinct states: %d explored,'
          ' %d lost, %d stuck, %d left out' % (
              options.title, len(cleanOps), sum(op.kind in ('flush', 'syncall') for op in cleanOps), len(states),
              explored, lost, stuck, leftOut))
    for why, count in sorted(leftOutWhy.items()):
        print('  left out (%d): %s' % (count, why))
    for finding in findings[:12]:
        print('  ' + finding)
    if len(findings) > 12:
        print('  ... and %d more' % (len(findings) - 12))
    return 1 if lost or stuck else 0


def Explore(runner, cleanCalls, cleanOps, done, variant, initial, appended, expected):
    """Builds one state and runs the job on it: (lost, stuck, exit codes), or why it is left out."""
    # Unlinks that did not persist return 0 without unlinking, so their files stay.
    keep = [cleanOps[at] for at in (variant[1] if variant[0] == 'short' else ()) if cleanOps[at].kind == 'unlink']
    injected = {}
    for op in keep:
        call = cleanCalls[op.call]
        injected.setdefault(call.name, []).append(call.occurrence)
    injections = []
    for name, occurrences in injected.items():
        if occurrences != list(range(occurrences[0], occurrences[-1] + 1)):
            return 'the unlinks to keep are not one run of calls'
        injections.append('%s:retval=0:when=%d..%d' % (name, occurrences[0], occurrences[-1]))
    # The run is killed on entering a call after the last operation done, at the latest the next
    # operation's own call, so that nothing after the last operation happens. strace counts the
    # calls of a name, so a name that libfaketime calls too is taken only when there is no other:
    # it calls more of them when another process left a file of the name it wants.
    if done < len(cleanOps):
        first = cleanOps[done - 1].call + 1 if done else 0
        candidates = [call for call in cleanCalls[first:cleanOps[done].call + 1]
                      if call.name not in injected and call.name != 'execve']
        faketimeNames = {call.name for call in cleanCalls if IsFaketimeCall(call)}
        candidates.sort(key=lambda call: call.name in faketimeNames)
        if not candidates:
            return 'no call to kill the run at that is not also kept from unlinking'
        injections.append('%s:signal=KILL:when=%d' % (candidates[0].name, candidates[0].occurrence))
        killedAt = cleanCalls.index(candidates[0])
    else:
        killedAt = len(cleanCalls)

    runner.SetUp()
    code, calls = runner.Traced(injections)
    if done < len(cleanOps) and code not in (-9, 128 + 9):
        return NotKilled
    # The run must have gone the same way as the clean one up to the cut: the same calls with the
    # same results (an unlink kept from unlinking returns 0 as the real one did). libfaketime's
    # own files are left out of that, and the numbers of new descriptors: a name of another
    # process's that was never removed makes it take another way to the same end.
    if Course(calls[:killedAt]) != Course(cleanCalls[:killedAt]):
        if os.environ.get('POWERCUT_VERBOSE'):
            mine, clean = Course(calls[:killedAt]), Course(cleanCalls[:killedAt])
            at = next((i for i in range(min(len(mine), len(clean))) if mine[i] != clean[i]), None)
            print('  the run differs from the clean one at its call %s: %s, not %s' % (
                at, mine[at:at + 3] if at is not None else len(mine), clean[at:at + 3] if at is not None else len(clean)))
        return OtherWay
    ops = BuildOps(calls, runner.directory, initial)
    if [op.Shape() for op in ops] != [op.Shape() for op in cleanOps[:done]]:
        return OtherOperations
    reality = Replay(ops, done, None, initial)
    state = Replay(ops, done, variant, initial)
    if not BuildInPlace(runner.directory, reality, state):
        return 'a file the state needs is gone (its unlink or rename cannot be undone)'
    if appended:
        log = os.path.join(runner.directory, runner.options.log)
        with open(log, 'ab') as text:
            text.write(appended)

    codes, isLost = [], False
    for clock in runner.options.times[1:]:
        codes.append(runner.Plain(clock))
        path = os.path.join(runner.directory, runner.options.log)
        if runner.options.own_log:
            isLost = isLost or not HoldsKeptThenRuns(path, expected, initial[runner.options.log])
        else:
            isLost = isLost or not HoldsExactly(path, expected)
        if runner.options.archive:
            isLost = isLost or not ArchiveHolds(os.path.join(runner.directory, runner.options.archive),
                                                runner.options.gone)
    return isLost, codes[0] != 0 or codes[1] != 0, codes


def IsFaketimeCall(call):
    for argument in call.args:
        path = Decoration(argument)
        if path is None and re.fullmatch(r'"(?:\\x[0-9a-f]{2})*"', argument):
            path = StringArgument(argument).decode('latin-1')
        if path and path.startswith('/dev/shm/'):
            return True
    return False


def Course(calls):
    def Result(call):
        opens = call.name in ('open', 'openat', 'creat', 'dup', 'dup2', 'dup3') or \
            (call.name == 'fcntl' and call.args[1].startswith('F_DUPFD'))
        return call.result >= 0 if opens else call.result
    return [(call.name, Result(call)) for call in calls if call.result is not None and not IsFaketimeCall(call)]


def ArchiveHolds(path, gone):
    """The archive is whole to the system's gzip and holds the cut bytes exactly once."""
    with open(gone, 'rb') as text:
        expected = text.read()
    if subprocess.run(['gzip', '-t', path], capture_output=True).returncode != 0:
        return False
    unzipped = subprocess.run(['gzip', '-dc', path], capture_output=True)
    return unzipped.returncode == 0 and unzipped.stdout == expected


def HoldsExactly(path, expected):
    try:
        with open(path, 'rb') as text:
            return text.read() == expected
    except OSError:
        return False


def HoldsKeptThenRuns(path, kept, original):
    """The activity log: the kept part, then only lines the runs added since."""
    try:
        with open(path, 'rb') as text:
            content = text.read()
    except OSError:
        return False
    if not content.startswith(kept):
        return False
    # The runs' own lines behind it are appended as any log's are: a power cut may take or tear
    # those that were not flushed, which no rewrite can mend, so only the kept part is judged,
    # and that no line of the original comes back behind it.
    added = content[len(kept):]
    # Stamp lines and empty ones are alike in every run record; the others of the original are not.
    stamp = re.compile(rb'-{10}  \d\d-\d\d-\d\d  \d\d:\d\d:\d\d')
    own = {line for line in original.split(b'\r\n') if line and not stamp.fullmatch(line)}
    return not any(line in own for line in added.split(b'\r\n'))


if __name__ == '__main__':
    sys.exit(Main())
