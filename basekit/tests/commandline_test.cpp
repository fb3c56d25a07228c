// Tests of the command line, the option parser and the typed option readers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ludcommandline.h"
#include "ludoptionparser.h"

namespace
{

using Words = std::vector<std::string>;

// Builds a C-style argument vector over the words, null-terminated like argv.
struct Argv
{
    // The words are copied first and the pointers point at the copies, so the pointers live as
    // long as this object; the trailing null mirrors argv.
    explicit Argv(const Words& oWords) : m_oWords(oWords)
    {
        for (const std::string& strWord : m_oWords)
        {
            m_oPointers.push_back(strWord.c_str());
        }
        m_oPointers.push_back(nullptr);
    }
    // The closing null is not counted.
    int Count() const { return static_cast<int>(m_oWords.size()); }
    const char* const* Get() const { return m_oPointers.data(); }

    Words m_oWords;
    std::vector<const char*> m_oPointers;
};

// A command line whose DefineOptions runs a test's callback.
class CTestCommandLine : public CLudCommandLine
{
public:
    using Callback = std::function<void(CLudOptionParser&)>;
    CTestCommandLine(const Words& oWords, Callback fnDefine) : m_fnDefine(std::move(fnDefine))
    {
        // oArgv is local, so this relies on SetArguments keeping its own copies of the words,
        // which the later GetArguments checks confirm.
        Argv oArgv(oWords);
        SetArguments(oArgv.Count(), oArgv.Get());
    }
    void DefineOptions(CLudOptionParser& oParser) override
    {
        // Counts calls, so a test can see how often the parser ran the definitions.
        ++m_nCalls;
        m_fnDefine(oParser);
    }
    int m_nCalls = 0;

private:
    Callback m_fnDefine;
};

// An option that a case's callback declares, and whether it takes a value.
struct Declaration
{
    const char* name;
    bool takesValue;
};

// One GetOption call: a null name asks for the next free argument.
struct Lookup
{
    const char* name;
    bool takesValue;
    bool result;
    const char* out;
};

// Put into the output before each lookup, to tell an output left untouched from one that was set,
// even to an empty string.
const char* const kUnset = "<unset>";

} // namespace

TEST(OptionParserGetOption, TableOfArgumentVectors)
{
    struct Case
    {
        const char* what;
        Words argv;
        std::vector<Declaration> declarations;
        std::vector<Lookup> lookups;
        Words remaining;
    };
    // Lookups run in order against one parser, so earlier reads change what later ones see:
    // reading a value option removes the option and its value, reading a flag leaves its word, and
    // a free read removes the word it returns. The free walk skips declared options, along with
    // the next word when any declaration of that name takes a value, but undeclared options are
    // free words. A value option at the end reads "" and is removed.
    const Case kCases[] = {
        {"flag stays and is skipped by the free walk",
         {"prog", "-admin"},
         {{"admin", false}},
         {{"admin", false, true, "1"}, {nullptr, true, true, "prog"}, {nullptr, true, false, kUnset},
          {"admin", false, true, "1"}},
         {"-admin"}},
        {"value option read removes both words",
         {"prog", "-port", "5001", "file"},
         {{"port", true}},
         {{"port", true, true, "5001"}, {nullptr, true, true, "prog"}, {nullptr, true, true, "file"},
          {nullptr, true, false, kUnset}},
         {}},
        {"value option never read is skipped with its value",
         {"prog", "-port", "5001", "file"},
         {{"port", true}},
         {{nullptr, true, true, "prog"}, {nullptr, true, true, "file"}, {nullptr, true, false, kUnset}},
         {"-port", "5001"}},
        {"value option as last word reads empty",
         {"prog", "-port"},
         {{"port", true}},
         {{"port", true, true, ""}, {"port", true, false, "0"}},
         {"prog"}},
        {"declared value option as last word has nothing to skip",
         {"prog", "-port"},
         {{"port", true}},
         {{nullptr, true, true, "prog"}, {nullptr, true, false, kUnset}},
         {"-port"}},
        {"undeclared option is found by key and is a free argument",
         {"prog", "-verbose"},
         {},
         {{"verbose", false, true, "1"}, {nullptr, true, true, "prog"}, {nullptr, true, true, "-verbose"},
          {nullptr, true, false, kUnset}},
         {}},
        {"absent option reads 0",
         {"prog"},
         {{"x", false}},
         {{"x", false, false, "0"}, {"x", true, false, "0"}},
         {"prog"}},
        {"names are case-sensitive",
         {"prog", "-Admin"},
         {{"admin", false}},
         {{"admin", false, false, "0"}, {nullptr, true, true, "prog"}, {nullptr, true, true, "-Admin"}},
         {}},
        {"the first match decides, the next read finds the next one",
         {"prog", "-n", "1", "-n", "2"},
         {{"n", true}},
         {{"n", true, true, "1"}, {"n", true, true, "2"}, {"n", true, false, "0"}},
         {"prog"}},
        {"a value may look like an option",
         {"prog", "-port", "-admin", "x"},
         {{"port", true}, {"admin", false}},
         {{"port", true, true, "-admin"}, {"admin", false, false, "0"}, {nullptr, true, true, "prog"},
          {nullptr, true, true, "x"}},
         {}},
        {"one value declaration among duplicates skips the value",
         {"prog", "-mode", "fast", "file"},
         {{"mode", false}, {"mode", true}},
         {{nullptr, true, true, "prog"}, {nullptr, true, true, "file"}, {nullptr, true, false, kUnset}},
         {"-mode", "fast"}},
        {"flag declaration does not skip the next word",
         {"prog", "-admin", "file"},
         {{"admin", false}},
         {{nullptr, true, true, "prog"}, {nullptr, true, true, "file"}},
         {"-admin"}},
        {"a lone dash and an empty word are free arguments",
         {"-", ""},
         {{"x", true}},
         {{nullptr, true, true, "-"}, {nullptr, true, true, ""}, {nullptr, true, false, kUnset}},
         {}},
        {"empty name asks for a free argument",
         {"prog", "-a", "v"},
         {{"a", true}},
         {{"", false, true, "prog"}, {"", false, false, kUnset}},
         {"-a", "v"}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        // The callback runs while the parser is still in declare mode, so it can only add
        // definitions.
        CTestCommandLine oCommandLine(c.argv, [&c](CLudOptionParser& oParser) {
            EXPECT_FALSE(oParser.IsReadMode());
            for (const Declaration& d : c.declarations)
            {
                oParser.AddOption(d.name, d.takesValue);
            }
        });
        // Building the parser calls DefineOptions once, then switches to read mode and loads every
        // word, program path included, as a remaining argument.
        CLudOptionParser oParser(&oCommandLine);
        EXPECT_EQ(1, oCommandLine.m_nCalls);
        EXPECT_TRUE(oParser.IsReadMode());
        EXPECT_EQ(c.argv, oParser.GetRemainingArguments());
        for (const Lookup& l : c.lookups)
        {
            // A failed named lookup writes "0" to the output, while a failed free lookup leaves it
            // untouched, which is why those rows expect kUnset.
            std::string strOut = kUnset;
            EXPECT_EQ(l.result, oParser.GetOption(l.name, l.takesValue, strOut))
                << "lookup " << (l.name != nullptr ? l.name : "(free)");
            EXPECT_EQ(l.out, strOut) << "lookup " << (l.name != nullptr ? l.name : "(free)");
        }
        EXPECT_EQ(c.remaining, oParser.GetRemainingArguments());
        // The command line's own words are never consumed.
        EXPECT_EQ(c.argv, oCommandLine.GetArguments());
        // Reloads the full word list from the command line, undoing every removal made by the
        // lookups.
        oParser.RefreshArguments();
        EXPECT_EQ(c.argv, oParser.GetRemainingArguments());
    }
}

TEST(OptionParserAddOption, EmptyNameAddsNothingAndDuplicatesAreKept)
{
    CLudOptionParser oParser(nullptr);
    // Null and empty names are dropped, and each repeated name is kept, so only the two "port"
    // entries remain, in order.
    oParser.AddOption(nullptr, true);
    oParser.AddOption("", false);
    oParser.AddOption("port", true);
    oParser.AddOption("port", true);
    ASSERT_EQ(2u, oParser.GetOptionDefinitions().size());
    EXPECT_EQ("port", oParser.GetOptionDefinitions()[0].m_strName);
    EXPECT_TRUE(oParser.GetOptionDefinitions()[1].m_bTakesValue);
}

TEST(OptionParserInit, WithoutCommandLineThereAreNoArguments)
{
    // With no command line, the parser is in read mode at once with no words, so lookups fail as
    // on an empty list.
    CLudOptionParser oParser(nullptr);
    EXPECT_TRUE(oParser.IsReadMode());
    EXPECT_TRUE(oParser.GetRemainingArguments().empty());
    std::string strOut = kUnset;
    EXPECT_FALSE(oParser.GetOption(nullptr, true, strOut));
    EXPECT_EQ(kUnset, strOut);
    EXPECT_FALSE(oParser.GetOption("admin", false, strOut));
    EXPECT_EQ("0", strOut);
}

TEST(CommandLineSetArguments, KeepsEveryWordInOrderAndStopsAtNull)
{
    const char* const kWords[] = {"/usr/bin/busvane", "-admin", "two words", nullptr, "unreachable"};
    // The copy stops at the first null pointer even though the count is larger, so "unreachable"
    // is never read.
    CLudCommandLine oCommandLine(5, kWords);
    EXPECT_EQ((Words{"/usr/bin/busvane", "-admin", "two words"}), oCommandLine.GetArguments());

    oCommandLine.SetArguments(1, kWords);
    EXPECT_EQ(Words{"/usr/bin/busvane"}, oCommandLine.GetArguments());
    // A null vector or a negative count leaves an empty list, replacing the earlier words.
    oCommandLine.SetArguments(3, nullptr);
    EXPECT_TRUE(oCommandLine.GetArguments().empty());
    oCommandLine.SetArguments(-1, kWords);
    EXPECT_TRUE(oCommandLine.GetArguments().empty());
    EXPECT_TRUE(CLudCommandLine().GetArguments().empty());
}

namespace
{

// A program's command line: a flag, a value option of each type, and two
// free arguments, read with the typed readers in both passes.
class CProgramCommandLine : public CLudCommandLine
{
public:
    using CLudCommandLine::CLudCommandLine;

    void DefineOptions(CLudOptionParser& oParser) override
    {
        (oParser.IsReadMode() ? m_nReadPasses : m_nDeclarePasses)++;
        ReadOption(oParser, "admin", false, m_bAdmin, false);
        ReadOption(oParser, "debug", true, m_bDebug, true);
        // In the read pass, a missing option or a value that cannot be read leaves the given
        // default, so "-port abc" keeps 4999.
        ReadOption(oParser, "port", true, m_nPort, 4999);
        ReadOption(oParser, "name", true, m_strName, "none");
        // Free arguments are read in order, so the program path goes to m_strProgram and the next
        // free word to m_strFile, wherever the options stand.
        ReadArgument(oParser, m_strProgram, "");
        ReadArgument(oParser, m_strFile, "default.dat");
    }

    int m_nDeclarePasses = 0;
    int m_nReadPasses = 0;
    bool m_bAdmin = false;
    bool m_bDebug = false;
    int m_nPort = 0;
    std::string m_strName;
    std::string m_strProgram;
    std::string m_strFile;
};

} // namespace

TEST(OptionReaders, TableOfArgumentVectors)
{
    struct Case
    {
        Words argv;
        bool admin;
        bool debug;
        int port;
        const char* name;
        const char* program;
        const char* file;
    };
    // Each row gives the values after one Exchange; "log.dat" before "-port" still becomes the
    // file, "-debug 0" reads false, and an empty argv leaves every field at its default, the
    // program included.
    const Case kCases[] = {
        {{"prog"}, false, true, 4999, "none", "prog", "default.dat"},
        {{"prog", "-admin"}, true, true, 4999, "none", "prog", "default.dat"},
        {{"prog", "-port", "5001", "log.dat"}, false, true, 5001, "none", "prog", "log.dat"},
        {{"prog", "log.dat", "-port", "5101"}, false, true, 5101, "none", "prog", "log.dat"},
        {{"prog", "-debug", "0", "-admin", "x"}, true, false, 4999, "none", "prog", "x"},
        // A bool takes only 0 or 1; anything else gives the default.
        {{"prog", "-debug", "yes"}, false, true, 4999, "none", "prog", "default.dat"},
        {{"prog", "-debug", "2"}, false, true, 4999, "none", "prog", "default.dat"},
        // Numbers stop at the first character that does not belong to them.
        {{"prog", "-port", "0x10"}, false, true, 0, "none", "prog", "default.dat"},
        {{"prog", "-port", "abc"}, false, true, 4999, "none", "prog", "default.dat"},
        {{"prog", "-port", "-7"}, false, true, -7, "none", "prog", "default.dat"},
        // A value option as the last word reads empty, which gives the default.
        {{"prog", "-port"}, false, true, 4999, "none", "prog", "default.dat"},
        {{"prog", "-name"}, false, true, 4999, "none", "prog", "default.dat"},
        // A string takes the first word of its value.
        {{"prog", "-name", "two words"}, false, true, 4999, "two", "prog", "default.dat"},
        {{"prog", "-name", "  lead"}, false, true, 4999, "lead", "prog", "default.dat"},
        // An undeclared option is a free argument.
        {{"prog", "-verbose", "f"}, false, true, 4999, "none", "prog", "-verbose"},
        {{}, false, true, 4999, "none", "", "default.dat"},
    };
    for (const Case& c : kCases)
    {
        Argv oArgv(c.argv);
        CProgramCommandLine oCommandLine(oArgv.Count(), oArgv.Get());
        // A stale value, so the empty-argv row shows that the default "" is written rather than
        // the field being left alone.
        oCommandLine.m_strProgram = "stale";
        // Exchange runs DefineOptions twice here, once in each mode, as the two counters check.
        EXPECT_TRUE(oCommandLine.Exchange(0));
        const std::string strWhat = ::testing::PrintToString(c.argv);
        EXPECT_EQ(1, oCommandLine.m_nDeclarePasses) << strWhat;
        EXPECT_EQ(1, oCommandLine.m_nReadPasses) << strWhat;
        EXPECT_EQ(c.admin, oCommandLine.m_bAdmin) << strWhat;
        EXPECT_EQ(c.debug, oCommandLine.m_bDebug) << strWhat;
        EXPECT_EQ(c.port, oCommandLine.m_nPort) << strWhat;
        EXPECT_EQ(c.name, oCommandLine.m_strName) << strWhat;
        EXPECT_EQ(c.program, oCommandLine.m_strProgram) << strWhat;
        EXPECT_EQ(c.file, oCommandLine.m_strFile) << strWhat;
    }
}

TEST(OptionReaders, DeclareModeOnlyDeclares)
{
    bool bAdmin = true;
    int nPort = 7;
    // The same callback serves both passes, since ReadOption checks the mode itself.
    CTestCommandLine oCommandLine({"prog", "-admin", "-port", "1"}, [&](CLudOptionParser& oParser) {
        ReadOption(oParser, "admin", false, bAdmin, false);
        ReadOption(oParser, "port", true, nPort, 0);
    });
    // The constructor's declare pass only records the two definitions, in the order they were
    // read.
    CLudOptionParser oParser(&oCommandLine);
    // The declare pass leaves the values alone.
    EXPECT_TRUE(bAdmin);
    EXPECT_EQ(7, nPort);
    ASSERT_EQ(2u, oParser.GetOptionDefinitions().size());
    EXPECT_EQ("admin", oParser.GetOptionDefinitions()[0].m_strName);
    EXPECT_FALSE(oParser.GetOptionDefinitions()[0].m_bTakesValue);
    EXPECT_EQ("port", oParser.GetOptionDefinitions()[1].m_strName);
    EXPECT_TRUE(oParser.GetOptionDefinitions()[1].m_bTakesValue);

    // The option source's entry point forwards a parser to DefineOptions.
    oCommandLine.OnExchange(oParser);
    // OnExchange with the parser now in read mode runs the readers for real: "-admin" is present,
    // so bAdmin reads true again, and port reads 1.
    EXPECT_TRUE(bAdmin);
    EXPECT_EQ(1, nPort);
    EXPECT_EQ(2, oCommandLine.m_nCalls);
}
