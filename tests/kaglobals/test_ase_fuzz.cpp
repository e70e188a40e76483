#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ase_sample.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_ase_fuzz {

namespace {

// A load of hostile text either fails with a warning or gives an object whose
// every index lies inside its arrays; the sanitizers of the debug
// configuration watch the reads and writes.
void expectNullWithWarningOrConsistent(const KaASEObject *o, const std::string &warnings, const std::string &what)
{
    if (!o) {
        EXPECT_NE(warnings, "") << what;
        return;
    }
    EXPECT_TRUE(aseConsistent(o)) << what;
}

TEST_F(AseFiles, EveryPrefixOfAValidFileLoadsOrFailsCleanly)
{
    const std::string text = aseSample();
    int loaded = 0;
    for (size_t n = 0; n <= text.size(); ++n) {
        warnings().clear();
        KaASEObject *o = KaASEObjectLoad(write("prefix.ase", text.substr(0, n)).c_str(), 1, 1, 1);
        expectNullWithWarningOrConsistent(o, warnings(), "prefix of " + std::to_string(n) + " bytes");
        loaded += o != nullptr;
        KaASEObjectFree(o);
    }
    EXPECT_GT(loaded, 0);
}

// One random change to the text.
std::string mutate(std::string text, std::mt19937 &random)
{
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
    static const char *const numbers[] = {"-1",          "-2147483648", "2147483647", "2147483648",
                                          "99999999999999999999", "1e39", "-1e39", "nan", "inf", "0x10", "+-3"};
    static const char *const keywords[] = {"*MESH_NUMVERTEX", "*MESH_NUMFACES", "*MESH_VERTEX",  "*MESH_FACENORMAL",
                                           "*MESH_FACE",      "*MESH_TVERT",    "*MESH_TFACE",   "*MESH_NUMTVERTEX",
                                           "*MATERIAL",       "*MATERIAL_COUNT", "*NUMSUBMTLS",  "*BITMAP",
                                           "*MAP_DIFFUSE",    "*MATERIAL_NAME", "*MATERIAL_REF", "}", "\""};
    switch (pick(6)) {
    case 0: // flip a byte to anything, NUL and line ends included
        text[pick(text.size())] = char(pick(256));
        break;
    case 1: { // a number becomes hostile
        size_t at = pick(text.size());
        size_t start = text.find_first_of("0123456789", at);
        if (start == std::string::npos)
            break;
        size_t end = text.find_first_not_of("0123456789.", start);
        text.replace(start, end - start, numbers[pick(sizeof numbers / sizeof *numbers)]);
        break;
    }
    case 2: { // a garbage line of keywords, numbers and noise
        std::string line;
        for (size_t k = 0, n = 1 + pick(6); k < n; ++k) {
            line += pick(2) ? keywords[pick(sizeof keywords / sizeof *keywords)]
                            : numbers[pick(sizeof numbers / sizeof *numbers)];
            line += pick(3) ? " " : ":";
            line += std::to_string(int(pick(10)) - 2);
            line += " ";
        }
        size_t at = text.find('\n', pick(text.size()));
        text.insert(at == std::string::npos ? text.size() : at + 1, line + "\n");
        break;
    }
    case 3: { // a long line, with a keyword inside
        std::string line(1000 + pick(4000), 'x');
        line.replace(pick(line.size() - 30), 16, keywords[pick(sizeof keywords / sizeof *keywords)]);
        line[pick(line.size())] = '"';
        size_t at = text.find('\n', pick(text.size()));
        text.insert(at == std::string::npos ? text.size() : at + 1, line + "\n");
        break;
    }
    case 4: { // a line deleted
        size_t start = text.find('\n', pick(text.size()));
        if (start == std::string::npos)
            break;
        size_t end = text.find('\n', start + 1);
        text.erase(start, end == std::string::npos ? std::string::npos : end - start);
        break;
    }
    default: { // a line repeated
        size_t start = text.rfind('\n', pick(text.size()));
        start = start == std::string::npos ? 0 : start + 1;
        size_t end = text.find('\n', start);
        if (end != std::string::npos)
            text.insert(start, text.substr(start, end - start + 1));
        break;
    }
    }
    return text;
}

TEST_F(AseFiles, SeededCorruptionsLoadOrFailCleanly)
{
    std::mt19937 random(20261214);
    const std::string text = aseSample();
    int loaded = 0, failed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string corrupt = text;
        for (int k = 0, n = 1 + int(random() % 4); k < n; ++k)
            corrupt = mutate(corrupt, random);
        warnings().clear();
        KaASEObject *o = KaASEObjectLoad(write("corrupt.ase", corrupt).c_str(), 1, 1, 1);
        expectNullWithWarningOrConsistent(o, warnings(), "round " + std::to_string(round));
        (o ? loaded : failed) += 1;
        KaASEObjectFree(o);
    }
    // Both outcomes are exercised.
    EXPECT_GT(loaded, 300) << failed;
    EXPECT_GT(failed, 300) << loaded;
}

} // namespace

} // namespace test_ase_fuzz
