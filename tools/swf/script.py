"""Statements and expressions on top of avm1.Actions, so that movie scripts
read like the ActionScript they stand for.

    from swf.script import Script, V, call, method

    s = Script()
    s.set("answer", method(V("flash").get("external").get("ExternalInterface"), "call", "doStartRec"))
    s.set_member(V("status"), "text", V("answer") + " (from the shell)")
    s.if_(V("answer").eq("return to AS"), Script().trace("ok"), Script().trace("odd"))
    movie.frame(s)

Expressions are built from V(name) (a variable), constants (str, int, float,
bool, None, avm1.UNDEFINED), .get(member), method(...), call(...),
function(...) and invoke(...) for functions as values, new(...) for objects
of a class, get_timer(), the operators + - * / and the comparisons .eq()
.lt() .gt() .ge() .le() .ne(), and not_(), typeof(), mbsubstring(). A Script
is an Actions, so it goes wherever Actions do (frames, buttons, function
bodies).

An exported sound (see sounds.export_assets), played from a script:

    s.set("beep", new("Sound"))                   # or new("Sound", V("this")): the clip that owns it
    s.do(method(V("beep"), "attachSound", "beep"))
    s.set_member(V("beep"), "onSoundComplete", function([], Script().trace("done")))
    s.do(method(V("beep"), "start"))              # start(offset in seconds, loops)
    s.trace_value("at " + V("beep").get("position") + " of " + V("beep").get("duration"))

Standard library only.
"""

import itertools

from .avm1 import UNDEFINED, Actions

__all__ = ["Expr", "Script", "V", "call", "const", "function", "get_timer", "invoke", "mbsubstring", "method", "new",
           "not_", "typeof", "external_call"]

_labels = itertools.count(1)


def _label(kind):
    return "__%s_%d" % (kind, next(_labels))


class Expr:
    """A value computed on the stack."""

    def emit(self, actions):
        raise NotImplementedError

    def get(self, name):
        return _Member(self, const(name))

    def __getitem__(self, key):
        return _Member(self, lift(key))

    def __add__(self, other):
        return _Binary("add2", self, lift(other))

    def __radd__(self, other):
        return _Binary("add2", lift(other), self)

    def __sub__(self, other):
        return _Binary("subtract", self, lift(other))

    def __mul__(self, other):
        return _Binary("multiply", self, lift(other))

    def __truediv__(self, other):
        return _Binary("divide", self, lift(other))

    def __mod__(self, other):
        return _Binary("modulo", self, lift(other))

    def eq(self, other):
        return _Binary("equals2", self, lift(other))

    def ne(self, other):
        return not_(self.eq(other))

    def lt(self, other):
        return _Binary("less2", self, lift(other))

    def gt(self, other):
        return _Binary("greater", self, lift(other))

    def ge(self, other):
        return not_(self.lt(other))

    def le(self, other):
        return not_(self.gt(other))

    def and_(self, other):
        """Both true, as booleans (ActionAnd: both sides are evaluated)."""
        return _Binary(0x10, self, lift(other))

    def or_(self, other):
        """Either true, as booleans (ActionOr: both sides are evaluated)."""
        return _Binary(0x11, self, lift(other))

    def to_number(self):
        return _Unary("to_number", self)

    def to_string(self):
        return _Unary("to_string", self)


class _Const(Expr):
    def __init__(self, value):
        self.value = value

    def emit(self, actions):
        actions.push(self.value)


class V(Expr):
    """The variable `name` (a dotted or slash path works too, as in
    ActionScript 1: "_root.holder")."""

    def __init__(self, name):
        self.name = name

    def emit(self, actions):
        actions.push(self.name).get_variable()


class _Member(Expr):
    def __init__(self, target, name):
        self.target = target
        self.name = name

    def emit(self, actions):
        self.target.emit(actions)
        self.name.emit(actions)
        actions.get_member()


class _Binary(Expr):
    def __init__(self, operation, left, right):
        self.operation = operation
        self.left = left
        self.right = right

    def emit(self, actions):
        self.left.emit(actions)
        self.right.emit(actions)
        if isinstance(self.operation, int):
            actions.raw(self.operation)
        else:
            getattr(actions, self.operation)()


class _Unary(Expr):
    def __init__(self, operation, operand):
        self.operation = operation
        self.operand = operand

    def emit(self, actions):
        self.operand.emit(actions)
        getattr(actions, self.operation)()


class _MethodCall(Expr):
    def __init__(self, target, name, arguments):
        self.target = target
        self.name = name
        self.arguments = [lift(a) for a in arguments]

    def emit(self, actions):
        # Arguments last first, their count, the object, the method's name.
        for argument in reversed(self.arguments):
            argument.emit(actions)
        actions.push(len(self.arguments))
        self.target.emit(actions)
        actions.push(self.name)
        actions.call_method()


class _FunctionCall(Expr):
    def __init__(self, name, arguments):
        self.name = name
        self.arguments = [lift(a) for a in arguments]

    def emit(self, actions):
        for argument in reversed(self.arguments):
            argument.emit(actions)
        actions.push(len(self.arguments), self.name)
        actions.call_function()


class _Function(Expr):
    def __init__(self, params, body):
        self.params = list(params)
        self.body = body

    def emit(self, actions):
        actions.define_function("", self.params, self.body)


class _Invoke(Expr):
    def __init__(self, function, arguments):
        self.function = function
        self.arguments = [lift(a) for a in arguments]

    def emit(self, actions):
        for argument in reversed(self.arguments):
            argument.emit(actions)
        actions.push(len(self.arguments))
        self.function.emit(actions)
        # A call of no name calls the object itself.
        actions.push(UNDEFINED)
        actions.call_method()


class _New(Expr):
    def __init__(self, class_name, arguments):
        self.class_name = class_name
        self.arguments = [lift(a) for a in arguments]

    def emit(self, actions):
        # Arguments last first, their count, the class's name.
        for argument in reversed(self.arguments):
            argument.emit(actions)
        actions.push(len(self.arguments), self.class_name)
        actions.new_object()


class _Timer(Expr):
    def emit(self, actions):
        actions.get_time()


class _Substring(Expr):
    def __init__(self, text, index, count):
        self.operands = [lift(text), lift(index), lift(count)]

    def emit(self, actions):
        for operand in self.operands:
            operand.emit(actions)
        actions.mb_string_extract()


def const(value):
    return _Const(value)


def lift(value):
    """An Expr as it is; any other value as a constant."""
    return value if isinstance(value, Expr) else _Const(value)


def method(target, name, *arguments):
    """target.name(arguments...)"""
    return _MethodCall(lift(target), name, arguments)


def call(name, *arguments):
    """name(arguments...), a function found by name in scope."""
    return _FunctionCall(name, arguments)


def function(params, body):
    """function (params) { body }, as a value."""
    return _Function(params, body)


def invoke(function_value, *arguments):
    """function_value(arguments...), for a function held in an expression."""
    return _Invoke(lift(function_value), arguments)


def new(class_name, *arguments):
    """new class_name(arguments...), for a class found by name in scope
    ("Sound", "Object", "LoadVars", ...)."""
    return _New(class_name, arguments)


def get_timer():
    """getTimer(): the milliseconds since the movie started playing."""
    return _Timer()


def mbsubstring(text, index, count):
    """mbsubstring(text, index, count): `count` characters from `index`
    (counted from 1), or all the rest for a negative count. An action, not
    a method of String.prototype, so that no movie can change it."""
    return _Substring(text, index, count)


def not_(value):
    return _Unary("not_", lift(value))


def typeof(value):
    return _Unary("typeof", lift(value))


def external_call(name, *arguments):
    """flash.external.ExternalInterface.call(name, arguments...): the host's
    answer, or null when there is no host."""
    interface = V("flash").get("external").get("ExternalInterface")
    return method(interface, "call", name, *arguments)


class Script(Actions):
    """An action list built from statements. Every statement returns self."""

    def do(self, expression):
        """Evaluates `expression` for its effect and drops its value."""
        lift(expression).emit(self)
        return self.pop()

    def set(self, name, expression):
        """name = expression (a timeline variable, or a local of the
        function the statement is in when declared by local()). The name
        may be an expression too, giving the variable's name or path."""
        if isinstance(name, Expr):
            name.emit(self)
        else:
            self.push(name)
        lift(expression).emit(self)
        return self.set_variable()

    def local(self, name, expression):
        """var name = expression, inside a function."""
        self.push(name)
        lift(expression).emit(self)
        return self.define_local()

    def set_member(self, target, name, expression):
        """target.name = expression"""
        lift(target).emit(self)
        self.push(name)
        lift(expression).emit(self)
        return self.raw(0x4F)

    def trace_value(self, expression):
        """trace(expression)"""
        lift(expression).emit(self)
        return self.trace()

    def if_then(self, condition, then, otherwise=None):
        """if (condition) { then } else { otherwise }; both are Actions."""
        skip = _label("else")
        lift(condition).emit(self)
        self.not_()
        self.if_(skip)
        self.extend(then)
        if otherwise is None:
            return self.label(skip)
        end = _label("endif")
        self.jump(end)
        self.label(skip)
        self.extend(otherwise)
        return self.label(end)

    def while_(self, condition, body):
        """while (condition) { body }"""
        top = _label("while")
        end = _label("endwhile")
        self.label(top)
        lift(condition).emit(self)
        self.not_()
        self.if_(end)
        self.extend(body)
        self.jump(top)
        return self.label(end)

    def return_value(self, expression=None):
        if expression is None:
            self.push(None)
        else:
            lift(expression).emit(self)
        return self.return_()

    def function(self, name, params, body):
        """function name(params) { body }"""
        return self.define_function(name, list(params), body)

    def go_to_and_stop(self, target, frame):
        """target.gotoAndStop(frame) for a movie clip expression and a frame
        number (from 1) or label."""
        return self.do(method(target, "gotoAndStop", frame))
