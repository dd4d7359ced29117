#!/usr/bin/env python3
"""Turns the checked-in command table (command_table/commands.json) into C++:

- a header declaring every record's handler and holding, per handler, its parameters as constant
  option tables (spellings, kind, default, required, repeatable, remaining words, what help shows,
  and the record's word rules), which the parser and help both read, its keys (typed by the record
  and by whether the kit makes sure the word is given), its route when it has a path template
  (method, template and a member per placeholder), and, for a command read the classic way, its
  usage and help texts (classic_help.py);
- a source of the constant records, each holding its handler, its parameters and its request.

Every record has its handler: one that is not defined is a link error, not a silent refusal."""

import argparse
import json
import sys

from classic_help import ClassicHelpError, classic_texts

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
    "catch", "char", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit",
    "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do",
    "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
    "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not",
    "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static", "static_assert",
    "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true", "try",
    "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "xor", "xor_eq",
}

FIELDS = ["surface", "words", "kind", "help", "authority_file", "params", "transport", "operation_id",
          "handler_name", "method", "path_template", "route_id", "resident"]
OPTIONAL_FIELDS = ["word_rules", "classic_help", "handler_group"]
PARAM_KEYS = ["count", "default", "flag_value", "hidden", "is_flag", "kind", "multiple", "name", "nargs", "options",
              "required", "secondary", "type"]
METHODS = {"GET": "Get", "POST": "Post", "PUT": "Put", "DELETE": "Delete"}
# The record kinds the C++ names by enumerators (command_table/record.h), by their text here.
SURFACES = {"tarn-call": "Call", "tarn-chat": "Chat", "tarn-import": "Import", "tarn-link": "Link",
            "tarn-notify": "Notify"}
KINDS = {"command": "Command", "top-level": "TopLevel", "callback": "Callback"}
TRANSPORTS = {"http": "Http", "local": "Local", "moved-stub": "MovedStub", "top-level-chat": "TopLevelChat",
              "top-level-import": "TopLevelImport", "top-level-link": "TopLevelLink",
              "top-level-notify": "TopLevelNotify"}
ENUMERATED = [("surface", "Surface", SURFACES), ("kind", "RecordKind", KINDS),
              ("transport", "RecordTransport", TRANSPORTS)]

# A record's `word_rules`: where the command reads its words otherwise than the common way.
WORD_RULES = {
    "reader": ("reader", {"classic": "kit::WordReader::Classic"}),
    "positionals": ("positionals", {"refused": "kit::Positionals::Refuse"}),
    "joined_form": ("joined", {"long-only": "kit::JoinedForm::LongOnly"}),
    "unknown_words": ("unknown_words", {"first-kept": "kit::UnknownWords::FirstKept"}),
    "dashed_values": ("dashed_values", {"whole-numbers-only": "kit::DashedValues::WholeNumbersOnly"}),
    "double_dash_ends_options": ("double_dash_ends_options", {False: "false"}),
    "missing_words": ("missing", {
        "bare": "kit::MissingWords::Bare",
        "quoted": "kit::MissingWords::Quoted",
        "option-line": "kit::MissingWords::OptionLine",
        "usage-box": "kit::MissingWords::UsageBox",
        "classic": "kit::MissingWords::Classic",
        "handler": "kit::MissingWords::Handler",
    }),
    "unread_integer_missing": ("unread_integer_missing", {True: "true"}),
}


class Refusal(Exception):
    """A record the generator cannot turn into a sound command; the text says why."""


def fail(message):
    raise Refusal(message)


def cpp_string(text):
    """A C++ string literal holding exactly the UTF-8 bytes of `text`."""
    out = ['"']
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch == '"' or ch == "\\":
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif 0x20 <= byte < 0x7F and ch != "?":
            out.append(ch)
        else:
            out.append("\\%03o" % byte)  # three octal digits never swallow a following digit
    out.append('"')
    return "".join(out)


def optional_string(value):
    return "std::nullopt" if value is None else f"std::string_view{{{cpp_string(value)}}}"


# The group whose hand-written handlers serve the records of an authority file: the directory
# under handlers/ and the namespace tarnwick_core_tarn_client::handlers::{group}.
HANDLER_GROUPS = {
    "tarnwick/apps/activities/native/authority.toml": "activities",
    "tarnwick/apps/awareness/native/authority.toml": "awareness",
    "tarnwick/apps/body/native/authority.toml": "body",
    "tarnwick/apps/chat/native/authority.toml": "chat_start",
    "tarnwick/apps/entities/native/authority.toml": "entities",
    "tarnwick/apps/facets/native/authority.toml": "facets",
    "tarnwick/apps/import/native/authority.toml": "journal_sources",
    "tarnwick/apps/network/native/authority.toml": "network",
    "tarnwick/apps/settings/native/authority.toml": "settings",
    "tarnwick/apps/tarn/native/authority.toml": "assistant_identity",
    "tarnwick/apps/speakers/native/authority.toml": "speakers",
    "tarnwick/apps/support/native/authority.toml": "support",
    "tarnwick/apps/thinking/native/authority.toml": "thinking",
    "tarnwick/apps/transcripts/native/authority.toml": "transcripts",
    "tarnwick/think/native/chat/authority.toml": "chat",
    "tarnwick/think/native/import/authority.toml": "import",
    "tarnwick/think/native/link/authority.toml": "link",
    "tarnwick/think/native/moved/authority.toml": "moved",
    "tarnwick/think/native/notify/authority.toml": "notify",
    "tarnwick/think/tools/native/health/authority.toml": "health",
    "tarnwick/think/tools/native/ledger/authority.toml": "ledger",
    "tarnwick/think/tools/native/profile/authority.toml": "profile",
}


def group_of(authority_file):
    if authority_file not in HANDLER_GROUPS:
        fail(f"authority file {authority_file!r} has no handler group (a new app adds its line to HANDLER_GROUPS)")
    return HANDLER_GROUPS[authority_file]


def function_of(handler_name):
    name = handler_name.replace("-", "_")
    return name + "_" if name in CPP_KEYWORDS else name


def load_records(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def record_name(record, index):
    """How a refusal names a record: by the words that reach it ("tarn call ledger get", "tarn link
    join"), or by its place in the table when it has no words to name it by."""
    words = record.get("words") if isinstance(record, dict) else None
    if not isinstance(words, list) or not words or not all(isinstance(word, str) for word in words):
        return f"record {index} (no words)"
    surface = record.get("surface")
    lead = "tarn call" if surface == "tarn-call" else "tarn" if surface in SURFACES else str(surface)
    return " ".join([lead, *words])


def check_fields(record):
    """The record's own shape: its fields and their parameters' keys in order, its enumerated
    fields, its method and its words."""
    keys = list(record.keys())
    if keys[: len(FIELDS)] != FIELDS or any(key not in OPTIONAL_FIELDS for key in keys[len(FIELDS):]):
        fail(f"the fields must be {FIELDS} in that order, then any of {OPTIONAL_FIELDS}; they are {keys}")
    for param in record["params"]:
        if list(param.keys()) != PARAM_KEYS:
            fail(f"parameter {param.get('name')!r} must have the keys {PARAM_KEYS} in that order; "
                 f"it has {list(param.keys())}")
    for field, _, names in ENUMERATED:
        if record[field] not in names:
            fail(f"has the {field} {record[field]!r}, not one of {list(names)}")
    if (record["method"] is None) != (record["transport"] != "http") or (
            record["method"] is not None and record["method"] not in METHODS):
        fail(f"has the method {record['method']!r}")
    if not 1 <= len(record["words"]) <= 3:
        fail(f"has {len(record['words'])} words")
    if ("classic_help" in record) != classic_reader(record):
        fail("must have classic_help exactly when the classic reader reads its words")
    if "handler_group" in record and not record["handler_group"].isidentifier():
        fail(f"handler group {record['handler_group']!r} is no identifier")
    if function_of(record["handler_name"]) in ("options", "parameters", "routes"):
        fail(f"a handler may not be named {function_of(record['handler_name'])}")


def check_placeholders(record):
    """Every placeholder of the record's path template is filled from a word it reads: a positional
    or a value option of that name, or of the name PLACEHOLDER_PARAMETERS gives it."""
    words = {p["name"] for p in record["params"] if p["kind"] == "argument" or not p["is_flag"]}
    for placeholder in placeholders(record["path_template"]):
        if placeholder not in words and PLACEHOLDER_PARAMETERS.get(placeholder) not in words:
            renamed = f" (nor {PLACEHOLDER_PARAMETERS[placeholder]!r})" if placeholder in PLACEHOLDER_PARAMETERS else ""
            fail(f"the placeholder {{{placeholder}}} of {record['path_template']!r} names no positional or value "
                 f"option {placeholder!r}{renamed} of the record")


def check_generation(record):
    """Refuses the record (Refusal) when a piece of its generation would: its group, its option
    tables, its keys, its route and its classic texts."""
    group_of(record["authority_file"])
    option_table(record)
    parameter_keys(record)
    if record["path_template"] is not None:
        check_placeholders(record)
        route_type(record)
    if classic_reader(record):
        classic_text_lines(record)


def refusals(records):
    """Every refusal of the table, each naming its record by its words; empty when the table is
    sound. The whole table is read before anything is written, so one run names every fault."""
    if not isinstance(records, list) or not records:
        return ["the table must be a non-empty list of records"]
    found, words_of, handlers = [], {}, {}

    def refused(name, check, record):
        try:
            check(record)
            return False
        except (Refusal, KeyError, TypeError, AttributeError) as error:
            reason = error if isinstance(error, Refusal) else f"is malformed ({type(error).__name__}: {error})"
            found.append(f"{name}: {reason}")
            return True

    for index, record in enumerate(records):
        name = record_name(record, index)
        if not isinstance(record, dict):
            found.append(f"{name}: is no object")
            continue
        if refused(name, check_fields, record):
            continue
        words = tuple(record["words"])  # the dispatcher finds a record by its words alone
        if words in words_of:
            found.append(f"{name}: a second record of these words (handler {record['handler_name']!r}; the first "
                         f"one's {words_of[words]!r})")
        words_of.setdefault(words, record["handler_name"])
        if record["authority_file"] in HANDLER_GROUPS:
            group = HANDLER_GROUPS[record["authority_file"]]
            handler = (group, function_of(record["handler_name"]))
            if handler in handlers:
                found.append(f"{name}: repeats the handler name {record['handler_name']!r} of {handlers[handler]} in "
                             f"the handler group {group}, where it names one handler, its parameters and its route")
            handlers.setdefault(handler, name)
        refused(name, check_generation, record)
    return found


def spellings(param):
    """The long ("--day") and short ("-d") spelling of an option descriptor."""
    longs = [o for o in param["options"] if o.startswith("--")]
    shorts = [o for o in param["options"] if o.startswith("-") and not o.startswith("--")]
    if len(longs) != 1 or len(shorts) > 1 or len(param["options"]) != len(longs) + len(shorts):
        fail(f"option {param['name']!r} has spellings {param['options']}")
    if len(param["secondary"]) > 1:
        fail(f"option {param['name']!r} has more than one negated spelling")
    return longs[0], shorts[0] if shorts else ""


def default_text(param):
    """The default of a value option as the text a user would type, or None."""
    value = param["default"]
    if value is None or value == [] or isinstance(value, bool):
        return None
    if isinstance(value, (int, float, str)):
        return str(value)
    fail(f"option {param['name']!r} has a default of unknown form {value!r}")


def shown_default(param):
    """The "default: …" annotation of help: a text as it stands, anything else as compact JSON."""
    value = param["default"]
    if value is None:
        return None
    if isinstance(value, str):
        return value
    return json.dumps(value, separators=(",", ":"))


def short_first(param):
    return not param["options"][0].startswith("--")


def word_rules(record):
    """The C++ initializer of a record's kit::WordRules."""
    members = []
    given = record.get("word_rules", {})
    for key, value in given.items():
        if key in ("optional_values", "one_flag_of"):
            continue
        if key not in WORD_RULES or value not in WORD_RULES[key][1]:
            fail(f"unknown word rule {key}={value!r}")
    required = any(p["required"] for p in record["params"])
    if required and "missing_words" not in given:
        fail(f"a parameter is required, so word_rules must give missing_words (how a missing word is reported): "
             f"one of {list(WORD_RULES['missing_words'][1])}")
    if not required and "missing_words" in given:
        fail("word_rules gives missing_words, but no parameter is required")
    for key, (member, values) in WORD_RULES.items():
        if key in given:
            members.append(f".{member} = {values[given[key]]}")
    if "one_flag_of" in given:
        pair = given["one_flag_of"]
        flags = {spellings(p)[0] for p in record["params"] if p["kind"] == "option" and p["is_flag"]}
        if len(pair) != 2 or any(name not in flags for name in pair):
            fail("one_flag_of must name two of its flags")
        unchecked = one_flag_of_unchecked(given)
        if unchecked:
            fail(f"one_flag_of {pair} would never be checked: {unchecked}; "
                 f"the kit checks it only for a record read the common way whose missing_words is absent or one of "
                 f"{sorted(ONE_FLAG_OF_CHECKED)}")
        members.append(f".one_flag_of = {{{cpp_string(pair[0])}, {cpp_string(pair[1])}}}")
    return "kit::WordRules{" + ", ".join(members) + "}"


# The missing_words forms under which the kit checks a record's one_flag_of (absent, meaning the
# record requires nothing, included); under the others the reader or the handler reports missing
# words itself and the pair would go unchecked.
ONE_FLAG_OF_CHECKED = {"bare", "quoted", "option-line", "usage-box"}


def one_flag_of_unchecked(given):
    """Why a record's one_flag_of would never be checked, or None when the kit checks it."""
    if given.get("reader") == "classic":
        return "the classic reader reads its words"
    if "missing_words" in given and given["missing_words"] not in ONE_FLAG_OF_CHECKED:
        return f"its missing_words is {given['missing_words']!r}"
    return None


def usage_words(record):
    """The words a usage line starts with ("call body day"); empty outside `tarn call`."""
    return "call " + " ".join(record["words"]) if record["surface"] == "tarn-call" else ""


def optional_values(record):
    names = record.get("word_rules", {}).get("optional_values", [])
    longs = {spellings(p)[0] for p in record["params"] if p["kind"] == "option" and not p["is_flag"]}
    for name in names:
        if name not in longs:
            fail(f"optional value {name!r} is no value option")
    return set(names)


# The seams a record receives besides the common ones, by its transport.
EXTRA_SEAMS = {
    "top-level-chat": ["chat_events"],
    "top-level-notify": ["notifications"],
    "top-level-link": ["link_pairing", "link_serve", "journal_root"],
}
SEAM_NAMES = ["chat_events", "notifications", "link_pairing", "link_serve", "journal_root"]


def option_table(record):
    """C++ lines of one handler's option tables, inside its group's `options` namespace."""
    name = function_of(record["handler_name"])
    optional = optional_values(record)
    values, flags, positionals, order = [], [], [], []
    for param in record["params"]:
        if param["count"]:
            fail(f"parameter {param['name']!r} counts its repetitions")
        hidden = str(param["hidden"]).lower()
        if param["kind"] == "argument":
            if param["is_flag"] or param["nargs"] not in (1, -1) or param["multiple"] or param["default"] is not None:
                fail(f"argument {param['name']!r} is of unknown form")
            if len(param["options"]) != 1:
                fail(f"argument {param['name']!r} has spellings {param['options']}")
            order.append(f"{{kit::ParameterRef::Kind::Positional, {len(positionals)}}}")
            positionals.append(
                f"kit::PositionalSpec{{.name = {cpp_string(param['name'])}, "
                f".required = {str(param['required']).lower()}, .remaining = {str(param['nargs'] == -1).lower()}, "
                f".display = {cpp_string(param['options'][0])}, .type = {cpp_string(param['type'])}, .hidden = {hidden}}}")
        elif param["kind"] == "option" and param["is_flag"]:
            long, short = spellings(param)
            if param["flag_value"] is not True or not isinstance(param["default"], bool) or param["type"] != "boolean":
                fail(f"flag {param['name']!r} is of unknown form")
            if param["required"] or param["multiple"]:
                fail(f"flag {param['name']!r} is required or repeatable")
            negated = param["secondary"][0] if param["secondary"] else ""
            order.append(f"{{kit::ParameterRef::Kind::Flag, {len(flags)}}}")
            flags.append(
                f"kit::FlagSpec{{.name = {cpp_string(long)}, .short_name = {cpp_string(short)}, "
                f".negated = {cpp_string(negated)}, .default_on = {str(param['default'] is True).lower()}, "
                f".short_first = {str(short_first(param)).lower()}, .hidden = {hidden}}}")
        elif param["kind"] == "option":
            long, short = spellings(param)
            if param["secondary"] or param["flag_value"] is not None:
                fail(f"value option {param['name']!r} has a negated spelling or a flag value")
            default = default_text(param)
            default_cpp = "std::nullopt" if default is None else f"std::string_view{{{cpp_string(default)}}}"
            shown = shown_default(param)
            shown_cpp = "std::nullopt" if shown is None else f"std::string_view{{{cpp_string(shown)}}}"
            order.append(f"{{kit::ParameterRef::Kind::Value, {len(values)}}}")
            values.append(
                f"kit::ValueOptionSpec{{.long_name = {cpp_string(long)}, .short_name = {cpp_string(short)}, "
                f".default_value = {default_cpp}, .multiple = {str(param['multiple']).lower()}, "
                f".required = {str(param['required']).lower()}, .integer = {str(param['type'] == 'integer').lower()}, "
                f".optional_value = {str(long in optional).lower()}, .name = {cpp_string(param['name'])}, "
                f".type = {cpp_string(param['type'])}, .shown_default = {shown_cpp}, "
                f".short_first = {str(short_first(param)).lower()}, .hidden = {hidden}}}")
        else:
            fail(f"parameter {param['name']!r} is of kind {param['kind']!r}")
    lines, members = [], []
    for suffix, kind, entries in (("values", "ValueOptionSpec", values), ("flags", "FlagSpec", flags),
                                  ("positionals", "PositionalSpec", positionals), ("order", "ParameterRef", order)):
        if not entries:
            continue
        lines.append(f"inline constexpr std::array<kit::{kind}, {len(entries)}> {name}_{suffix}{{{{")
        lines += [f"    {entry}," for entry in entries]
        lines.append("}};")
        members.append(f".{suffix} = {name}_{suffix}")
    members.append(f".rules = {word_rules(record)}")
    members.append(f".usage_words = {cpp_string(usage_words(record))}")
    lines.append(f"inline constexpr kit::CommandOptions {name}{{{', '.join(members)}}};")
    return lines


def classic_reader(record):
    return record.get("word_rules", {}).get("reader") == "classic"


def classic_text_lines(record):
    """C++ lines of the usage and help texts of a record read the classic way, inside its group's
    `classic_texts` namespace, each text's lines as adjacent literals."""
    try:
        usage, help_text = classic_texts(record, optional_values(record), default_text)
    except ClassicHelpError as error:
        fail(f"classic_help {error}")

    def literal(text):
        return "\n".join(f"    {cpp_string(line)}" for line in text.splitlines(keepends=True))

    name = function_of(record["handler_name"])
    return [f"inline constexpr kit::ClassicTexts {name}{{", "    .usage =", literal(usage) + ",", "    .help =",
            literal(help_text) + ",", "};"]


def identifier_of(param_name):
    """The C++ name of a parameter's key: its name, with "_" after a keyword."""
    name = param_name.replace("-", "_")
    if not name.replace("_", "").isalnum() or name[0].isdigit():
        fail(f"parameter {param_name!r} has no C++ name")
    return name + "_" if name in CPP_KEYWORDS else name


def kit_checks_missing_words(record):
    """Whether kit::parse refuses the record's missing required words before its handler runs; the
    classic reader and MissingWords::Handler leave that to the handler."""
    given = record.get("word_rules", {})
    return given.get("reader") != "classic" and given.get("missing_words") not in ("classic", "handler")


def parameter_keys(record):
    """C++ lines of one record's parameter keys: a struct named for its handler, inside its group's
    `parameters` namespace, holding the record's parameters (`table`) and a key per parameter typed
    by the struct itself and, for a word, by whether the kit has made sure it is given; a helper
    serving several records takes the struct as a template argument."""
    name = function_of(record["handler_name"])
    counts = {"Value": 0, "Flag": 0, "Positional": 0}
    lines, seen = [f"struct {name} {{", f"  static constexpr const kit::CommandOptions& table = options::{name};"], set()
    if record["path_template"] is not None:
        lines.append(f"  using route = routes::{name};  // its request's method and path")
    for param in record["params"]:
        if param["kind"] == "argument":
            kind = "Positional"
        elif param["is_flag"]:
            kind = "Flag"
        else:
            kind = "Value"
        key = identifier_of(param["name"])
        if key in (name, "table", "route"):  # a member may not be named as its struct, nor as its table or route
            key += "_"
        if key in seen:
            fail(f"names two parameters {key}")
        seen.add(key)
        if kind == "Flag":
            key_type = f"kit::FlagKey<{name}>"
        else:
            need = "Required" if param["required"] and kit_checks_missing_words(record) else "Optional"
            key_type = f"kit::{kind}Key<{name}, kit::Need::{need}>"
        lines.append(f"  static constexpr {key_type} {key}{{{counts[kind]}}};")
        counts[kind] += 1
    lines.append("};")
    return lines


# The route placeholders a handler fills from a parameter of another name (placeholder: parameter);
# every other placeholder is filled from the positional or value option of its own name.
PLACEHOLDER_PARAMETERS = {"day": "day_value", "facet_name": "facet", "name": "source", "segment_key": "segment"}


def placeholder_parameter_lines():
    """C++ lines of PLACEHOLDER_PARAMETERS, for the tests that hold the records to it."""
    entries = ", ".join(f"{{{cpp_string(k)}, {cpp_string(v)}}}" for k, v in PLACEHOLDER_PARAMETERS.items())
    return ["namespace tarnwick_core_tarn_client::command_table {", "",
            "// The route placeholders a handler fills from a parameter of another name: {placeholder, parameter}.",
            "inline constexpr std::array<std::pair<std::string_view, std::string_view>, "
            f"{len(PLACEHOLDER_PARAMETERS)}> kPlaceholderParameters{{{{{entries}}}}};",
            "", "}  // namespace tarnwick_core_tarn_client::command_table", ""]


def placeholders(path_template):
    """The placeholder names of a path template ("/a/{day}/{stream}" has day and stream), in order."""
    names, rest = [], path_template
    while "{" in rest:
        open_at = rest.index("{")
        close_at = rest.find("}", open_at)
        if close_at < 0:
            fail(f"path template {path_template!r} has an unclosed placeholder")
        names.append(rest[open_at + 1:close_at])
        rest = rest[close_at + 1:]
    for name in names:
        if not name.isidentifier() or name in CPP_KEYWORDS or name == "values":
            fail(f"path template {path_template!r} has the placeholder {name!r}, which is no C++ member name")
    if len(set(names)) != len(names):
        fail(f"path template {path_template!r} repeats a placeholder")
    return names


def route_type(record):
    """C++ lines of one record's route, inside its group's `routes` namespace: its method, its path
    template and `Path`, a member per placeholder in template order (each a kit::PathSegment, which
    has no default, so a placeholder left out or misspelt does not compile)."""
    name = function_of(record["handler_name"])
    names = placeholders(record["path_template"])
    lines = [f"struct {name} {{",
             f"  static constexpr ZudevoMethod method = ZudevoMethod::{METHODS[record['method']]};",
             f"  static constexpr std::string_view path_template = {cpp_string(record['path_template'])};",
             "  struct Path {"]
    lines += [f"    kit::PathSegment {placeholder};" for placeholder in names]
    values = ", ".join(f"{{{cpp_string(p)}, {p}.value, {p}.rule}}" for p in names)
    lines += [f"    std::array<kit::PathValue, {len(names)}> values() const {{ return {{{{{values}}}}}; }}",
              "  };", "};"]
    return lines


def handlers_by_group(records):
    """Per handler group (in first-use order), its records in table order."""
    groups = {}
    for record in records:
        groups.setdefault(group_of(record["authority_file"]), []).append(record)
    return groups


def handler_declaration(record):
    result = "resident::ResidentOutcome" if record["resident"] else "CommandOutput"
    return f"{result} {function_of(record['handler_name'])}(const CommandInvocation& invocation);"


def shared_handler_lines(records):
    """The handlers that serve records of several groups (a record's `handler_group`), each
    declared once in the namespace of the group that holds it."""
    shared = {}
    for record in records:
        if "handler_group" in record:
            group = record["handler_group"]
            shared.setdefault(group, {})[function_of(record["handler_name"])] = handler_declaration(record)
    lines = []
    for group, declarations in shared.items():
        lines += [f"namespace tarnwick_core_tarn_client::handlers::{group} {{", ""]
        lines += list(declarations.values())
        lines += ["", f"}}  // namespace tarnwick_core_tarn_client::handlers::{group}", ""]
    return lines


def generate_header(records):
    lines = [
        "// Generated by command_table/generate.py from command_table/commands.json; do not edit.",
        "// Every command handler, declared in its group's namespace, and the parameters of its record",
        "// as option tables in the group's `options` namespace (what kit::parse reads), with a key per",
        "// parameter in the struct `parameters::{handler}` (what the handler looks its words up by),",
        "// and for the commands read the classic way their usage and help texts in `classic_texts`;",
        "// per record with a path template, its method and path in the struct `routes::{handler}`.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <optional>",
        "#include <string_view>",
        "#include <utility>",
        "",
        '#include "tarnwick_core_tarn_client/kit/args.h"',
        '#include "tarnwick_core_tarn_client/kit/classic_usage.h"',
        '#include "tarnwick_core_tarn_client/kit/path.h"',
        '#include "tarnwick_core_tarn_client/resident_command.h"',
        '#include "tarnwick_core_tarn_client/seam.h"',
        '#include "tarnwick_core_tarn_client/zudevo.h"',
        "",
    ]
    for group, group_records in handlers_by_group(records).items():
        lines.append(f"namespace tarnwick_core_tarn_client::handlers::{group} {{")
        lines.append("")
        for record in group_records:
            if "handler_group" not in record:
                lines.append(handler_declaration(record))
        lines += ["", "namespace options {", ""]
        for record in group_records:
            lines += option_table(record)
        lines += ["", "}  // namespace options", "", "namespace routes {", ""]
        for record in group_records:
            if record["path_template"] is not None:
                lines += route_type(record)
        lines += ["", "}  // namespace routes", "", "namespace parameters {", ""]
        for record in group_records:
            lines += parameter_keys(record)
        lines += ["", "}  // namespace parameters", ""]
        classic = [record for record in group_records if classic_reader(record)]
        if classic:
            lines += ["namespace classic_texts {", ""]
            for record in classic:
                lines += classic_text_lines(record)
            lines += ["", "}  // namespace classic_texts", ""]
        lines += [f"}}  // namespace tarnwick_core_tarn_client::handlers::{group}", ""]
    lines += shared_handler_lines(records)
    lines += placeholder_parameter_lines()
    return "\n".join(lines)


def generate_table(records):
    lines = [
        "// Generated by command_table/generate.py from command_table/commands.json; do not edit.",
        '#include "tarnwick_core_tarn_client/generated/commands.h"',
        '#include "tarnwick_core_tarn_client/command_table/record.h"',
        "",
        "#include <array>",
        "",
        "namespace tarnwick_core_tarn_client::command_table {",
        "namespace {",
        "",
    ]
    for index, record in enumerate(records):
        words = ", ".join(f"std::string_view{{{cpp_string(w)}}}" for w in record["words"])
        lines.append(f"constexpr std::array<std::string_view, {len(record['words'])}> kWords{index}{{{words}}};")
    lines += ["", f"const std::array<CommandRecord, {len(records)}> kRecords{{{{"]
    for index, record in enumerate(records):
        group = f'handlers::{group_of(record["authority_file"])}'
        handler_group = f'handlers::{record["handler_group"]}' if "handler_group" in record else group
        function = function_of(record["handler_name"])
        extra = set(EXTRA_SEAMS.get(record["transport"], []))
        seams = ", ".join(f".{seam} = {str(seam in extra).lower()}" for seam in SEAM_NAMES)
        method = "std::nullopt" if record["method"] is None else f"ZudevoMethod::{METHODS[record['method']]}"
        enumerated = {field: f"{enum}::{names[record[field]]}" for field, enum, names in ENUMERATED}
        handler_type = "ResidentHandler" if record["resident"] else "BufferedHandler"
        lines += [
            "    CommandRecord{",
            f"        .surface = {enumerated['surface']},",
            f"        .words = kWords{index},",
            f"        .kind = {enumerated['kind']},",
            f"        .help = {cpp_string(record['help'])},",
            f"        .authority_file = {cpp_string(record['authority_file'])},",
            f"        .transport = {enumerated['transport']},",
            f"        .operation_id = {cpp_string(record['operation_id'])},",
            f"        .handler_name = {cpp_string(record['handler_name'])},",
            f"        .method = {method},",
            f"        .path_template = {optional_string(record['path_template'])},",
            f"        .route_id = {optional_string(record['route_id'])},",
            f"        .resident = {'true' if record['resident'] else 'false'},",
            f"        .options = &{group}::options::{function},",
            f"        .seams = SeamNeeds{{{seams}}},",
            f"        .handler = {handler_type}{{&{handler_group}::{function}}},",
            "    },",
        ]
    lines += ["}};", ""]
    max_words = max(len(r["words"]) for r in records)
    lines += [
        "}  // namespace",
        "",
        "std::span<const CommandRecord> records() { return kRecords; }",
        "",
        f"std::size_t max_word_count() {{ return {max_words}; }}",
        "",
        "}  // namespace tarnwick_core_tarn_client::command_table",
        "",
    ]
    return "\n".join(lines)


def write_if_changed(path, text):
    """Leaves an unchanged file alone, so that its includers are not rebuilt."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    records = load_records(args.records)
    found = refusals(records)
    if found:
        for refusal in found:
            print(f"command_table/generate.py: {refusal}", file=sys.stderr)
        sys.exit(f"command_table/generate.py: {len(found)} refused; nothing written")
    write_if_changed(args.header, generate_header(records))
    write_if_changed(args.output, generate_table(records))


if __name__ == "__main__":
    main()
