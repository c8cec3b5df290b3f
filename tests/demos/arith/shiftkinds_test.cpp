// srl shifts arithmetically and sra logically, whatever their names say: in their results,
// from C, and in the instructions of the delivered object.
#include <gtest/gtest.h>

#include <string>

#include "machine_code.h"
#include "program.h"
#include "shiftkinds.h"

// These are declared with C linkage so that the unmangled symbols of the C wrappers resolve. Each
// wrapper only forwards to the header's routine, so the same cases also check shiftkinds.h as
// compiled by C.
extern "C" unsigned shiftkinds_srl_from_c(unsigned x, int k);
extern "C" int shiftkinds_sra_from_c(int x, int k);

namespace {

TEST(Shiftkinds, SrlCopiesTheSignBitAndSraShiftsInZeros) {
    struct Case {
        unsigned x;
        int k;
        unsigned srl_result, sra_result;
    };
    // The expected values follow the behaviour named by the test. For 0x80000000 >> 4, srl fills
    // with the sign bit and gives 0xf8000000, while sra fills with zeros and gives 0x08000000. A
    // count of 32 acts as 0 and leaves the value unchanged.
    const Case cases[] = {
        {0x80000000u, 4, 0xf8000000u, 0x08000000u},
        {0x80000000u, 36, 0xf8000000u, 0x08000000u},  // the count modulo 32
        {0x80000000u, 31, 0xffffffffu, 0x00000001u},
        {0x80000000u, 32, 0x80000000u, 0x80000000u},
        {0x7ffffff0u, 4, 0x07ffffffu, 0x07ffffffu},  // no sign bit: both agree
        {0xf0f0f0f0u, 0, 0xf0f0f0f0u, 0xf0f0f0f0u},
        {0xf0f0f0f0u, 8, 0xfff0f0f0u, 0x00f0f0f0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.x << " >> " << std::dec << c.k);
        EXPECT_EQ(srl(c.x, c.k), c.srl_result);
        // sra takes and returns int, so x goes in converted to int and the result comes back as
        // unsigned; the comparison is then of bit patterns.
        EXPECT_EQ(static_cast<unsigned>(sra(static_cast<int>(c.x), c.k)), c.sra_result);
        EXPECT_EQ(shiftkinds_srl_from_c(c.x, c.k), c.srl_result);
        EXPECT_EQ(static_cast<unsigned>(shiftkinds_sra_from_c(static_cast<int>(c.x), c.k)),
                  c.sra_result);
    }
}

TEST(Shiftkinds, ObjectShiftsWithTheInstructionOppositeToTheName) {
    const std::string object = support::lib_path("shiftkinds.o");
    struct Case {
        const char *symbol, *used, *unused;
    };
    // Each routine must use the instruction opposite to its name exactly once and the one matching
    // its name never.
    for (const Case &c : {Case{"srl", "sar", "shr"}, Case{"sra", "shr", "sar"}}) {
        const auto code = support::disassemble(object, c.symbol);
        const std::string listing = support::listing(code);
        EXPECT_EQ(support::count_mnemonic(code, c.used), 1) << c.symbol << ":\n" << listing;
        EXPECT_EQ(support::count_mnemonic(code, c.unused), 0) << c.symbol << ":\n" << listing;
    }
}

}  // namespace
