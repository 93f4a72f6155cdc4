#include "dos/addr32_rewrite.h"

#include <cctype>
#include <vector>

namespace dos {

namespace {

constexpr std::string_view string_instructions[] = {"movs", "stos", "lods", "scas", "cmps", "ins", "outs"};

bool is_string_instruction(std::string_view mnemonic) {
    for (std::string_view s : string_instructions)
        if (mnemonic.starts_with(s) && mnemonic.size() <= s.size() + 1) return true;
    return false;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Operands split at the commas outside parentheses.
std::vector<std::string_view> operands_of(std::string_view text) {
    std::vector<std::string_view> operands;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        if (text[i] == ',' && depth == 0) {
            operands.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    operands.push_back(trim(text.substr(start)));
    return operands;
}

// A memory operand with neither base nor index register: `sym`, `sym+4`, `%fs:0x449`, `*table`.
bool is_bare_displacement(std::string_view operand) {
    if (operand.starts_with('*')) operand.remove_prefix(1);
    if (operand.size() > 4 && operand[0] == '%' && operand[3] == ':') operand.remove_prefix(4);
    if (operand.empty() || operand[0] == '$' || operand[0] == '%') return false;
    return operand.find('(') == std::string_view::npos;
}

bool needs_prefix(std::string_view instruction) {
    std::string_view mnemonic = instruction.substr(0, instruction.find_first_of(" \t"));
    std::string_view rest =
        instruction.size() > mnemonic.size() ? trim(instruction.substr(mnemonic.size())) : "";
    if (mnemonic.starts_with("rep")) {
        if (rest.empty()) return false;
        mnemonic = rest.substr(0, rest.find_first_of(" \t"));
        rest = "";
    }
    if (is_string_instruction(mnemonic)) return true;
    if (rest.empty()) return false;
    // A direct jump or call names its target, not memory; through memory it is marked with '*'.
    const bool branch = mnemonic[0] == 'j' || mnemonic.starts_with("call") || mnemonic.starts_with("loop");
    for (std::string_view operand : operands_of(rest)) {
        if (branch && !operand.starts_with('*')) continue;
        if (is_bare_displacement(operand)) return true;
    }
    return false;
}

// Where `mark` first stands outside a string in the line (npos: nowhere).
std::size_t find_outside_string(std::string_view line, char mark) {
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (in_string && line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            in_string = !in_string;
        else if (!in_string && line[i] == mark)
            return i;
    }
    return std::string_view::npos;
}

// The line without its comment, which starts at a '#' outside a string.
std::string_view without_comment(std::string_view line) {
    return line.substr(0, find_outside_string(line, '#'));
}

bool has_statement_separator(std::string_view line) {
    return find_outside_string(line, ';') != std::string_view::npos;
}

bool is_label_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
}

// What follows a label at the start of the line (`name:` or `1:`), or nothing if there is no label.
std::string_view after_label(std::string_view body) {
    std::size_t i = 0;
    while (i < body.size() && is_label_character(body[i]))
        ++i;
    if (i == 0 || i >= body.size() || body[i] != ':') return {};
    return trim(body.substr(i + 1));
}

void refuse_what_cannot_be_judged(std::string_view body, int line_number) {
    if (has_statement_separator(body))
        throw Addr32Refusal(line_number, "two statements on one line: " + std::string(body));
    const std::string_view labelled = after_label(body);
    if (!labelled.empty() && labelled[0] != '.')
        throw Addr32Refusal(line_number, "an instruction after a label on one line: " + std::string(body));
    const std::string_view mnemonic = body.substr(0, body.find_first_of(" \t"));
    if (mnemonic == "xlat" || mnemonic == "xlatb")
        throw Addr32Refusal(line_number, "xlat addresses memory implicitly: " + std::string(body));
}

} // namespace

std::string add_addr32(std::string_view assembly) {
    if (assembly.find(".code16gcc") == std::string_view::npos) return std::string(assembly);
    std::string out;
    out.reserve(assembly.size() + assembly.size() / 8);
    for (int line_number = 1; !assembly.empty(); ++line_number) {
        const std::size_t end = assembly.find('\n');
        const std::string_view line = assembly.substr(0, end);
        assembly.remove_prefix(end == std::string_view::npos ? assembly.size() : end + 1);
        const std::string_view body = trim(without_comment(line));
        refuse_what_cannot_be_judged(body, line_number);
        const bool instruction = !line.empty() && std::isspace(static_cast<unsigned char>(line[0])) &&
                                 !body.empty() && std::isalpha(static_cast<unsigned char>(body[0])) &&
                                 !body.starts_with("addr32") && body.find(':') != body.size() - 1;
        if (instruction && needs_prefix(body)) {
            out.append("\taddr32 ").append(trim(line));
        } else {
            out += line;
        }
        if (end != std::string_view::npos) out += '\n';
    }
    return out;
}

} // namespace dos
