/*
 * Checks a layout against what the client can do with it and returns the faults as texts, an empty
 * list when none was found. A Reader parses the layout and keeps its top-level nodes; a Check then
 * walks the first of them in document order, testing elements and their commands against the class
 * registry and the vocabulary tables. Some rules ask what stood earlier, which flags set during
 * that walk remember; others search the whole tree again. For a judge's or expert's station the
 * controller's own demands follow. The classes must be registered before a Check runs, which
 * check() sees to.
 */
#include "kelvo/layouts/tests/layoutCheck.h"

#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/xmlNode.h"
#include "kelvo/app/xmlParser.h"
#include "kelvo/layouts/tests/layoutVocabulary.h"

#include <algorithm>
#include <functional>
#include <mutex>

namespace kelvo::layouts {

namespace {

// For messages only: ASCII is kept, every UTF-16 unit from 0x80 up becomes one '?', and null gives
// an empty string.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// Null counts as empty, so a missing attribute equals an empty one. Callers for whom that matters
// test for presence first.
bool same(const char16_t* a, const char16_t* b)
{
    return vcore::str::compareI(a ? a : u"", b ? b : u"") == 0;
}

// The default reader, keeping every top-level node and counting the elements left open.
class Reader : public xmlParser {
public:
    ~Reader() override
    {
        // Deleting a top-level node takes its subtree along, so only nodes without a parent are
        // listed.
        for (auto it = tops.rbegin(); it != tops.rend(); ++it)
            delete *it;
    }

    xmlNode* startElement(xmlNode* parent, const vcore::str& name) override
    {
        xmlNode* node = xmlParser::startElement(parent, name);
        if (!parent)
            tops.push_back(node);
        // load tries the nesting depth on a separate parser object, so these callbacks count the
        // real parse alone. An unclosed element leaves the count above zero: <a><b></b> ends at 1.
        ++open;
        return node;
    }

    xmlNode* endElement(xmlNode* node) override
    {
        --open;
        return xmlParser::endElement(node);
    }

    std::vector<xmlNode*> tops;
    int open = 0;
};

void registerClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        kelvoUseClassTable();
        uiRegisterStartupClasses();
        uiRegisterClasses();
    });
}

// Parent before children, siblings in order; the rules about what must come first rest on this. A
// visit cannot stop the walk, so searches set a flag and run to the end. The parser's maxDepth
// bounds the recursion.
void walk(const xmlNode* node, const std::function<void(const xmlNode&)>& visit)
{
    visit(*node);
    for (uint32_t i = 0; i < node->children.count(); ++i)
        walk(node->children[i], visit);
}

// Where an element stands, for the messages: its tag and, when it has one, its name.
std::string where(const xmlNode& node)
{
    std::string out = "<" + narrow(node.tag.getWCStr());
    if (const char16_t* name = node.attrText(u"name"))
        out += " name=\"" + narrow(name) + "\"";
    return out + ">";
}

// Serves one run: the faults are moved out at its end, and the flags are not reset. The tree is
// held by reference and must outlive the object.
class Check {
public:
    Check(const xmlNode& root, Role role) : _root(root), _role(role) {}

    std::vector<std::string> run()
    {
        walk(&_root, [this](const xmlNode& n) { element(n); });
        if (_role != Role::Other)
            controller();
        return std::move(_faults);
    }

private:
    void fault(const std::string& text) { _faults.push_back(text); }

    // Whether an element of that tag (any tag for null) bears the name, compared as
    // uiObject::find compares it.
    bool exists(const char16_t* tag, const char16_t* name) const
    {
        bool found = false;
        walk(&_root, [&](const xmlNode& n) {
            // The presence test keeps an element without a name from matching an empty one.
            if ((!tag || same(n.tag.getWCStr(), tag)) && n.attrText(u"name") && same(n.attrText(u"name"), name))
                found = true;
        });
        return found;
    }

    // Group and name are compared without regard to case, as "showgroup" compares them.
    bool hasMember(const char16_t* group, const char16_t* name) const
    {
        bool found = false;
        walk(&_root, [&](const xmlNode& n) {
            if (n.attrText(u"group") && same(n.attrText(u"group"), group) && n.attrText(u"name") &&
                same(n.attrText(u"name"), name))
                found = true;
        });
        return found;
    }

    void element(const xmlNode& n)
    {
        const char16_t* tag = n.tag.getWCStr();
        bool allowed = uiFindClass(tag) != nullptr;
        for (const char16_t* data : kDataElements)
            allowed = allowed || same(tag, data);
        if (!allowed)
            fault(where(n) + ": no class of the client is registered for this element");
        for (uint32_t i = 0; i < n.attributes.count(); ++i) {
            xmlAttr* a = n.attributes[i];
            if (!a->name.len())
                continue; // The element's text: line ends are its business.
            const vcore::str value(a->value.getS());
            // Only a blank or tab ends a value after its closing quote. With a="1", a line end and
            // b="2", the reader goes on collecting: the line end and the b join the value, the
            // second '=' is dropped, and "a" becomes 1, line end, b2, while "b" is lost.
            if (a->name.findChar(u"\r\n", 0) >= 0 || value.findChar(u"\r\n", 0) >= 0)
                fault(where(n) + ": a line end inside attribute \"" + narrow(a->name.getWCStr()) +
                      "\" (the reader keeps a line end that follows a quote without a blank)");
        }
        // Set during the walk, so it is true only for elements at or after the model in document
        // order.
        if (same(tag, u"KelvoDeductions"))
            _model = true;
        checkReplayElement(n);
        if (same(tag, u"uiScoreDeductions") && !_model)
            fault(where(n) + ": no KelvoDeductions before it; the panel takes its model when it is read");
        for (const char16_t* attr : {u"cmd", u"cmd2"})
            if (const char16_t* text = n.attrText(attr))
                if (*text)
                    command(n, text);
        // Without a "cmd", or with an empty one, the button's "type" is checked as its command.
        if (same(tag, u"uiScoreButton") && !(n.attrText(u"cmd") && *n.attrText(u"cmd")) && n.attrText(u"type"))
            command(n, n.attrText(u"type"));
        // Its two tiles ask the hub for these services.
        if (same(tag, u"uiCommInfo") && same(n.attrText(u"type"), u"experts")) {
            service(n, u"main");
            service(n, u"backup");
        }
    }

    // The text is split into a command name and arguments. The name must stand in one of the two
    // command tables; a replay command also needs an object that acts on it, and some commands
    // need a target in the layout.
    void command(const xmlNode& n, const char16_t* text)
    {
        const uiCmd cmd{vcore::str(text)};
        bool known = false;
        for (const named& c : kCommands)
            known = known || cmd.compareI(c.name) == 0;
        for (const replayCommand& c : kReplayCommands) {
            if (cmd.compareI(c.name) == 0) {
                known = true;
                replayActsOn(n, text, c);
            }
        }
        // These are passed on as the replay command named in `as`, whose demands then apply. This
        // loop does not make a command known; one of the tables above must do that.
        for (const passedOn& p : kControllerVideoCommands)
            if (cmd.compareI(p.name) == 0)
                for (const replayCommand& c : kReplayCommands)
                    if (same(c.name, p.as))
                        replayActsOn(n, text, c);
        if (!known) {
            fault(where(n) + ": no object of the client acts on the command \"" + narrow(text) + "\"");
            return;
        }
        const char16_t* target = cmd.arg(0).getWCStr();
        // "panel" may name any element, "show_panel" only a uiPanel, and "showgroup" gives the
        // group first and its member second.
        if (cmd.compareI(u"panel") == 0 && !exists(nullptr, target))
            fault(where(n) + ": \"" + narrow(text) + "\" names no object of the layout");
        if (cmd.compareI(u"show_panel") == 0 && !exists(u"uiPanel", target))
            fault(where(n) + ": \"" + narrow(text) + "\" names no panel of the layout");
        if (cmd.compareI(u"showgroup") == 0 && !hasMember(target, cmd.arg(1).getWCStr()))
            fault(where(n) + ": \"" + narrow(text) + "\" names no member of that group");
        if (cmd.compareI(u"zav_expert_comm") == 0)
            service(n, target);
    }

    static const kelvo::layouts::replayElement* replayKind(const xmlNode& n)
    {
        for (const kelvo::layouts::replayElement& e : kReplayElements)
            if (same(n.tag.getWCStr(), e.tag))
                return &e;
        return nullptr;
    }

    // The content must come first: it names the recording while the replay objects after it
    // hear the same "XR". A box lends its place only to a replay object of the layout.
    void checkReplayElement(const xmlNode& n)
    {
        const char16_t* tag = n.tag.getWCStr();
        if (same(tag, kReplayContent))
            _content = true;
        const kelvo::layouts::replayElement* kind = replayKind(n);
        if (kind && kind->panel)
            panelAttributes(n);
        // A kind marked only as panel is free of this order.
        if (kind && (kind->direct || kind->host) && !_content)
            fault(where(n) + ": no " + narrow(kReplayContent) +
                  " stands ahead of it, so its recordings would not be named after the participant");
        bool box = false;
        for (const char16_t* b : kReplayBoxes)
            box = box || same(tag, b);
        if (!box)
            return;
        // An empty "ref" takes any replay object, as the box's own search does.
        const char16_t* ref = n.attrText(u"ref");
        bool found = false;
        // The whole tree is searched, so the replay object may stand before or after the box. Even
        // an empty "ref" fails when the layout has none.
        walk(&_root, [&](const xmlNode& target) {
            const char16_t* name = target.attrText(u"name");
            if (replayKind(target) && (!ref || !*ref || (name && same(name, ref))))
                found = true;
        });
        if (!found)
            fault(where(n) + ": its \"ref\" \"" + narrow(ref) + "\" names no replay object of the layout");
    }

    // The probe's port is a port number, 0 for one the system chooses; the library is a file
    // beside the program, named without a folder.
    void panelAttributes(const xmlNode& n)
    {
        if (const char16_t* port = n.attrText(kPanelDelayPort)) {
            // An empty attribute is no number; a missing one is not checked at all.
            bool number = *port != 0;
            long value = 0;
            for (const char16_t* c = port; *c && number; ++c) {
                number = *c >= u'0' && *c <= u'9';
                // The cap keeps a long row of digits from overflowing yet stays above the limit:
                // "65535" passes, "65536" fails, and "99999999999" stops at 100000 and fails.
                value = std::min(value * 10 + (*c - u'0'), 100000L);
            }
            if (!number || value > 65535)
                fault(where(n) + ": \"" + narrow(port) + "\" is no port for the delay probe");
        }
        if (const char16_t* file = n.attrText(kPanelLibrary)) {
            const std::string name = narrow(file);
            // Both separators are refused on every platform.
            if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
                fault(where(n) + ": the library \"" + name + "\" is no file name beside the program");
        }
    }

    // A replay object of the layout must act on the video command; "OxbelCore" is either class.
    void replayActsOn(const xmlNode& n, const char16_t* text, const replayCommand& c)
    {
        bool acted = false;
        walk(&_root, [&](const xmlNode& target) {
            // Each mark on the element's kind asks for the same mark on the command: a kind with
            // only `host` needs c.host, one with two marks needs both. One such object is enough.
            if (const kelvo::layouts::replayElement* e = replayKind(target))
                acted = acted || ((!e->direct || c.direct) && (!e->host || c.host) && (!e->panel || c.panel));
        });
        if (!acted)
            fault(where(n) + ": no replay object of the layout acts on \"" + narrow(text) + "\" (" + c.from + ")");
    }

    // The judges' hub serves only a service it has a port attribute for.
    void service(const xmlNode& n, const char16_t* name)
    {
        bool served = false;
        walk(&_root, [&](const xmlNode& hub) {
            // The test of *name matters because an empty name would find the attribute that holds
            // the hub's own text.
            if (same(hub.tag.getWCStr(), u"ZAVCommMapper") && hub.findAttr(u"q7") && *name && hub.findAttr(name))
                served = true;
        });
        if (!served)
            fault(where(n) + ": no judges' hub of the layout serves \"" + narrow(name) + "\"");
    }

    void controller()
    {
        if (!same(_root.tag.getWCStr(), u"uiScoreBase")) {
            fault(where(_root) + ": a station's layout has the screen controller uiScoreBase as its root");
            // The demands below concern this controller, so with another root they would only add
            // noise.
            return;
        }
        const char16_t* type = _root.attrText(u"type");
        // Only the first letter counts, and 0x20 folds its case: 'J' (0x4A) becomes 'j' (0x6A). A
        // missing or empty "type" gives 0, which fits neither role.
        const char16_t letter = type && *type ? static_cast<char16_t>(*type | 0x20) : u'\0';
        if (letter != (_role == Role::Judge ? u'j' : u'e'))
            fault(where(_root) + ": its \"type\" does not make the station this layout is for");
        auto panels = [this](std::initializer_list<named> list) {
            for (const named& p : list)
                if (!exists(u"uiPanel", p.name))
                    fault("no uiPanel named \"" + narrow(p.name) + "\", which the controller shows (" + p.from + ")");
        };
        panels(kStationPanels);
        panels(_role == Role::Judge ? kJudgePanels : kExpertPanels);
        if (_role != Role::Expert)
            return;
        for (const kelvo::layouts::member& m : kExpertGroupMembers)
            if (!hasMember(m.group, m.name))
                fault("no member \"" + narrow(m.name) + "\" of the group \"" + narrow(m.group) +
                      "\", which the controller shows (" + m.from + ")");
    }

    const xmlNode& _root;
    Role _role;
    // Whether the walk has passed a KelvoDeductions.
    bool _model = false;
    // Whether the walk has reached the replay content element.
    bool _content = false;
    std::vector<std::string> _faults;
};

std::vector<std::string> check(Reader& reader, bool parsed, Role role)
{
    registerClasses();
    // Without a tree there is nothing to walk, so this fault stands alone. A document without
    // elements ends here too.
    if (!parsed || reader.tops.empty())
        return {"the layout does not parse"};
    std::vector<std::string> faults;
    if (reader.tops.size() > 1)
        faults.push_back("more than one root element");
    // The parser accepts a document that stops inside an element, so the count has to tell.
    if (reader.open != 0)
        faults.push_back("the layout ends inside an element");
    // Only the first top-level element is examined; further ones are just reported above.
    std::vector<std::string> more = Check(*reader.tops.front(), role).run();
    faults.insert(faults.end(), more.begin(), more.end());
    return faults;
}

} // namespace

std::vector<std::string> checkLayoutFile(const std::string& path, Role role)
{
    Reader reader;
    const vcore::str name(path.c_str());
    const bool parsed = reader.load(name.getWCStr());
    return check(reader, parsed, role);
}

std::vector<std::string> checkLayoutText(const std::string& text, Role role)
{
    Reader reader;
    // The bounds on file size and lines apply to load alone; the limit on nesting holds here too.
    // An empty text leaves the buffer empty and is reported as not parsing.
    const bool parsed = reader.parse(vcore::str(text.c_str()));
    return check(reader, parsed, role);
}

} // namespace kelvo::layouts
