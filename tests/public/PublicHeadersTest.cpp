// Compiles against the public headers alone and links the runtime library, as
// an application ported from the older engine does. Checks the layouts that
// such code (and any data it exchanges) depends on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZAVOBDE.h"
#include "ZAVODbTables.h"

namespace {

using namespace Zavolant;

// The offset of a record's last field is a fixed byte count plus a number of
// pointers (0 for pointer-free records): no gap before it. The records' sizes
// and the offsets the header pins itself are static_asserts there.
struct FieldOffset {
    // Only used to label a failure through SCOPED_TRACE. The table fills these members by
    // position, and the three numbers share one type, so swapping the fixed byte count and the
    // pointer count in a row still compiles and shows up only as a failed comparison.
    const char* name;
    // The actual offset comes from offsetof. The expected one is kept in two parts so that a
    // single row holds for both 32-bit and 64-bit builds: only the pointer part changes with the
    // target.
    std::size_t offset, fixed, pointers;
};

// Checking the last field is enough to notice a gap anywhere before it, because padding or a
// widened member pushes every later field along. Two width changes that cancel out would not show
// here. When a field is added, removed or resized, its row must change too, and a field appended
// at the end must become the one that is measured. The records also have to stay standard-layout,
// since offsetof is guaranteed only for such types.
const FieldOffset kLastFields[] = {
    {"DBIEnv.szClientName", offsetof(DBIEnv, szClientName), 556, 0},
    {"SYSVersion.szVersion", offsetof(SYSVersion, szVersion), 12, 0},
    {"SYSConfig.szLangDriver", offsetof(SYSConfig, szLangDriver), 314, 0},
    {"SYSInfo.iCursors", offsetof(SYSInfo, iCursors), 12, 0},
    {"CLIENTInfo.szLang", offsetof(CLIENTInfo, szLang), 295, 0},
    {"SESInfo.szPrivDir", offsetof(SESInfo, szPrivDir), 301, 0},
    {"FLDDesc.iUnUsed", offsetof(FLDDesc, iUnUsed), 58, 0},
    {"BLOBParamDesc.iUnUsed", offsetof(BLOBParamDesc, iUnUsed), 4, 1},
    {"IDXDesc.iUnUsed", offsetof(IDXDesc, iUnUsed), 861, 0},
    {"VCHKDesc.szLkupTblName", offsetof(VCHKDesc, szLkupTblName), 958, 0},
    {"RINTDesc.aiOthTabFld", offsetof(RINTDesc, aiOthTabFld), 341, 0},
    {"SECDesc.aprvFld", offsetof(SECDesc, aprvFld), 40, 0},
    {"ObjAttrDesc.pszAttributeName", offsetof(ObjAttrDesc, pszAttributeName), 2, 0},
    {"ObjTypeDesc.szTypeName", offsetof(ObjTypeDesc, szTypeName), 2, 0},
    {"ObjParentDesc.iParentFldNum", offsetof(ObjParentDesc, iParentFldNum), 2, 0},
    {"ServerColDesc.bServerCol", offsetof(ServerColDesc, bServerCol), 2, 0},
    {"RECProps.bDeleteFlag", offsetof(RECProps, bDeleteFlag), 12, 0},
    {"XInfo.uNests", offsetof(XInfo, uNests), 8, 0},
    {"CRTblDesc.pOptData", offsetof(CRTblDesc, pOptData), 634, 11},
    {"BATTblDesc.szPassword", offsetof(BATTblDesc, szPassword), 325, 1},
    {"DRVType.iUnUsed", offsetof(DRVType, iUnUsed), 126, 0},
    {"TBLType.iUnUsed", offsetof(TBLType, iUnUsed), 124, 0},
    {"IDXType.iUnUsed", offsetof(IDXType, iUnUsed), 116, 0},
    {"FLDType.iUnUsed", offsetof(FLDType, iUnUsed), 132, 0},
    {"CBPROGRESSDesc.szMsg", offsetof(CBPROGRESSDesc, szMsg), 2, 0},
    {"DELAYUPDCbDesc.pOldRecBuf", offsetof(DELAYUPDCbDesc, pOldRecBuf), 8, 1},
    {"TCBDBLogin.hDb", offsetof(TCBDBLogin, hDb), 76, 0},
    {"TRACEDesc.pszTrace", offsetof(TRACEDesc, pszTrace), 6, 0},
    {"CBEntry.szHelp", offsetof(CBEntry, szHelp), 32, 0},
    {"CBInputDesc.acbEntry", offsetof(CBInputDesc, acbEntry), 138, 0},
    {"CBLoginDesc.szUserPassword", offsetof(CBLoginDesc, szUserPassword), 64, 0},
    {"FMTNumber.bLeadingZero", offsetof(FMTNumber, bLeadingZero), 3, 0},
    {"FMTDate.bDayLeadingZero", offsetof(FMTDate, bDayLeadingZero), 8, 0},
    {"FMTTime.bMilSeconds", offsetof(FMTTime, bMilSeconds), 15, 0},
    {"FMTBcd.iFraction", offsetof(FMTBcd, iFraction), 2, 0},
    {"DBIErrInfo.szContext", offsetof(DBIErrInfo, szContext), 130, 0},
    {"DBDesc.szDbType", offsetof(DBDesc, szDbType), 325, 0},
    {"USERDesc.szSerialNum", offsetof(USERDesc, szSerialNum), 19, 0},
    {"TBLBaseDesc.bSynonym", offsetof(TBLBaseDesc, bSynonym), 572, 0},
    {"TBLExtDesc.bValidInfo", offsetof(TBLExtDesc, bValidInfo), 50, 0},
    {"FILEDesc.tmTime", offsetof(FILEDesc, tmTime), 275, 0},
    {"SPDesc.tmTime", offsetof(SPDesc, tmTime), 69, 0},
    {"SPParamDesc.uNullOffset", offsetof(SPParamDesc, uNullOffset), 50, 0},
    {"DBIFUNCDesc.eStdFn", offsetof(DBIFUNCDesc, eStdFn), 289, 0},
    {"DBIFUNCArgDesc.ufuncFlags", offsetof(DBIFUNCArgDesc, ufuncFlags), 6, 0},
    {"CFGDesc.bHasSubnodes", offsetof(CFGDesc, bHasSubnodes), 290, 0},
    {"FMLDesc.szFileName", offsetof(FMLDesc, szFileName), 38, 0},
    {"LDDesc.AlternateCpPlatform", offsetof(LDDesc, AlternateCpPlatform), 68, 0},
    {"LOCKDesc.iInfo", offsetof(LOCKDesc, iInfo), 25, 0},
    {"CANHdr.canOp", offsetof(CANHdr, canOp), 4, 0},
    {"CANUnary.iOperand1", offsetof(CANUnary, iOperand1), 8, 0},
    {"CANBinary.iOperand2", offsetof(CANBinary, iOperand2), 10, 0},
    {"CANField.iNameOffset", offsetof(CANField, iNameOffset), 10, 0},
    {"CANConst.iOffset", offsetof(CANConst, iOffset), 12, 0},
    {"CANTuple.iSize", offsetof(CANTuple, iSize), 8, 0},
    {"CANContinue.iContOperand", offsetof(CANContinue, iContOperand), 8, 0},
    {"CANCompare.iOperand2", offsetof(CANCompare, iOperand2), 14, 0},
    {"CANFunc.iElemOffset", offsetof(CANFunc, iElemOffset), 10, 0},
    {"CANListElem.iNextOffset", offsetof(CANListElem, iNextOffset), 10, 0},
    {"CANUdf.iOffSzUDF", offsetof(CANUdf, iOffSzUDF), 14, 0},
    {"CANList.iOffset", offsetof(CANList, iOffset), 16, 0},
    {"CANExpr.iLiteralStart", offsetof(CANExpr, iLiteralStart), 8, 0},
    {"FILTERInfo.bActive", offsetof(FILTERInfo, bActive), 10, 2},
    {"DBIQryProp.bChange", offsetof(DBIQryProp, bChange), 46, 0},
    {"DBIQryProgress.elemCompleted", offsetof(DBIQryProgress, elemCompleted), 8, 0},
    {"LIST.cdr", offsetof(LIST, cdr), 0, 1},
    {"SQLRelation.iRowNo", offsetof(SQLRelation, iRowNo), 1058, 1},
    {"SQLColumn.plCell", offsetof(SQLColumn, plCell), 1066, 1},
    {"SQLConstant.szConstValue", offsetof(SQLConstant, szConstValue), 4, 0},
    {"SQLExpr.plOperands", offsetof(SQLExpr, plOperands), 8, 0},
    {"SQLAggr.pAggrName", offsetof(SQLAggr, pAggrName), 10, 1},
    {"SQLCell.iRow", offsetof(SQLCell, iRow), 265, 0},
    {"TSQLRequest.plAlias", offsetof(TSQLRequest, plAlias), 22, 9},
    {"STMTBaseDesc.bConstant", offsetof(STMTBaseDesc, bConstant), 333, 0},
    {"TOSBLObj.LdLCID", offsetof(TOSBLObj, LdLCID), 94, 1},
    {"DROBJType.aulReserved", offsetof(DROBJType, aulReserved), 200, 0},
    {"DBIEnumFld.aulReserved", offsetof(DBIEnumFld, aulReserved), 128, 0},
    {"DREnumAttrDomain.aulReserved", offsetof(DREnumAttrDomain, aulReserved), 38, 1},
    {"DRATTRDesc.aulReserved", offsetof(DRATTRDesc, aulReserved), 280, 0},
    {"DRRELType.aulReserved", offsetof(DRRELType, aulReserved), 334, 0},
    {"DRObject.iVersion", offsetof(DRObject, iVersion), 4, 0},
};

// Default alignment on a 64-bit target would move a pointer member up to a multiple of eight and
// leave a gap, which this sum does not allow for. The loop uses EXPECT rather than ASSERT, so one
// run lists every record that has drifted instead of stopping at the first.
TEST(PublicHeaders, RecordsArePackedToTheirFieldWidths) {
    for (const FieldOffset& f : kLastFields) {
        SCOPED_TRACE(f.name);
        // For CRTblDesc.pOptData, 634 fixed bytes and 11 pointers give 634 + 11 * 8 = 722 with
        // eight-byte pointers and 634 + 11 * 4 = 678 with four-byte ones. For LIST.cdr the fixed
        // part is 0, so the offset is exactly one pointer.
        EXPECT_EQ(f.offset, f.fixed + f.pointers * sizeof(void*));
    }
}

// Two different properties are checked: that the alternatives of a variant begin at the same
// address, and that the type tag can be read through an alternative as well as directly.
TEST(PublicHeaders, VariantRecordsOverlayTheirMembers) {
    TuObjDesc u{};
    // The two members have unrelated types, whose addresses cannot be compared directly, so both
    // are converted to void* first. Were the variant laid out as a plain struct, the second
    // address would lie beyond the first.
    EXPECT_EQ(static_cast<void*>(&u.fldDesc), static_cast<void*>(&u.secDesc));
    SQLObject o{};
    // The object starts zeroed, so a non-zero tag is needed: with 0 the next check would pass even
    // if pCell kept a separate tag of its own. Reading 3 back through pCell shows that its esType
    // occupies the same storage.
    o.esType = 3;
    EXPECT_EQ(o.pCell.esType, 3);
}

// Each enumeration takes four bytes and numbers its members from 0 in order,
// so its last member's value is the member count minus one.
struct EnumLayout {
    // Names the enumeration in the failure trace; it plays no part in the comparison.
    const char* name;
    // Taken with sizeof on the enumeration itself. Without a fixed underlying type the compiler
    // may choose the width of an unscoped enumeration, which would shift the fields behind it in a
    // record.
    std::size_t size;
    // Both values are held as the same unsigned type, so the comparison mixes no enumeration types
    // or signs. The expected number is the count less one: FLDVchk expects 2 for three members,
    // CANOp expects 37 for thirty-eight.
    std::uint32_t lastValue, expectedLast;
};

// Each row names the enumeration's final member. A member appended to an enumeration must replace
// the one named here and raise the number; otherwise the row goes on passing and the new member is
// not covered.
const EnumLayout kEnums[] = {
    {"FLDVchk", sizeof(FLDVchk), static_cast<std::uint32_t>(fldvUNKNOWN), 2},
    {"FLDRights", sizeof(FLDRights), static_cast<std::uint32_t>(fldrUNKNOWN), 3},
    {"LKUPType", sizeof(LKUPType), static_cast<std::uint32_t>(lkupALLCORRESPHELP), 4},
    {"RINTType", sizeof(RINTType), static_cast<std::uint32_t>(rintDEPENDENT), 1},
    {"RINTQual", sizeof(RINTQual), static_cast<std::uint32_t>(rintCASCADE), 1},
    {"DBIOBJType", sizeof(DBIOBJType), static_cast<std::uint32_t>(objREPOSITORY), 9},
    {"DBIShareMode", sizeof(DBIShareMode), static_cast<std::uint32_t>(dbiOPENEXCL), 1},
    {"DBIOpenMode", sizeof(DBIOpenMode), static_cast<std::uint32_t>(dbiREADONLY), 1},
    {"DBILockType", sizeof(DBILockType), static_cast<std::uint32_t>(dbiREADLOCK), 2},
    {"XLTMode", sizeof(XLTMode), static_cast<std::uint32_t>(xltFIELD), 2},
    {"UPDLockMode", sizeof(UPDLockMode), static_cast<std::uint32_t>(updWHEREKEY), 2},
    {"TEXACTRECCNTExpensive", sizeof(TEXACTRECCNTExpensive), static_cast<std::uint32_t>(exactRecCntUNKNOWN), 2},
    {"DBIDelayedUpdCmd", sizeof(DBIDelayedUpdCmd), static_cast<std::uint32_t>(dbiDelayedUpdPrepare), 3},
    {"eXILType", sizeof(eXILType), static_cast<std::uint32_t>(xilREPEATABLEREAD), 2},
    {"eXEnd", sizeof(eXEnd), static_cast<std::uint32_t>(xendABORT), 2},
    {"eXState", sizeof(eXState), static_cast<std::uint32_t>(xsACTIVE), 1},
    {"DBISearchCond", sizeof(DBISearchCond), static_cast<std::uint32_t>(keySEARCHGEQ), 2},
    {"CROpType", sizeof(CROpType), static_cast<std::uint32_t>(crDROPADD), 10},
    {"eBATMode", sizeof(eBATMode), static_cast<std::uint32_t>(batchCOPY), 4},
    {"SORTOrder", sizeof(SORTOrder), static_cast<std::uint32_t>(sortDESCEND), 1},
    {"DRVCat", sizeof(DRVCat), static_cast<std::uint32_t>(drvOLEDBPROVIDER), 4},
    {"OPType", sizeof(OPType), static_cast<std::uint32_t>(opTBLOPEN), 6},
    {"PROPValid", sizeof(PROPValid), static_cast<std::uint32_t>(epropCANSET), 2},
    {"DelayUpdErrOpType", sizeof(DelayUpdErrOpType), static_cast<std::uint32_t>(delayupdDELETE), 3},
    {"RESTErrObjType", sizeof(RESTErrObjType), static_cast<std::uint32_t>(restrNEWTABLE), 11},
    {"CBInputId", sizeof(CBInputId), static_cast<std::uint32_t>(cbiRINTMISSING), 6},
    {"CBSCType", sizeof(CBSCType), static_cast<std::uint32_t>(cbscSQL), 1},
    {"CBYieldStep", sizeof(CBYieldStep), static_cast<std::uint32_t>(cbYieldLast), 2},
    {"DBIQryLang", sizeof(DBIQryLang), static_cast<std::uint32_t>(qrylangSQL), 2},
    {"STMTParamType", sizeof(STMTParamType), static_cast<std::uint32_t>(paramRET), 4},
    {"STMTParamFormat", sizeof(STMTParamFormat), static_cast<std::uint32_t>(paramfmtNAME), 2},
    {"DBISTDFuncs", sizeof(DBISTDFuncs), static_cast<std::uint32_t>(fnINFMISC), 117},
    {"DBIFUNCOpts", sizeof(DBIFUNCOpts), static_cast<std::uint32_t>(fnListINCL_USER_DEF), 1},
    {"CFGMode", sizeof(CFGMode), static_cast<std::uint32_t>(cfgAll), 2},
    {"CFGUpdate", sizeof(CFGUpdate), static_cast<std::uint32_t>(cfgUpdateOff), 1},
    {"FMLType", sizeof(FMLType), static_cast<std::uint32_t>(fmlBLOBFILE), 8},
    {"CANOp", sizeof(CANOp), static_cast<std::uint32_t>(canASSIGN), 37},
    {"NODEClass", sizeof(NODEClass), static_cast<std::uint32_t>(nodeLISTELEM), 11},
    {"DBIQryType", sizeof(DBIQryType), static_cast<std::uint32_t>(dbiqryRESTART), 3},
    {"QryEvalMode", sizeof(QryEvalMode), static_cast<std::uint32_t>(qryModeNOWLOCAL), 4},
    {"LIVENESS", sizeof(LIVENESS), static_cast<std::uint32_t>(wantSPEED), 3},
    {"CHECKType", sizeof(CHECKType), static_cast<std::uint32_t>(chkCHECKDESC), 3},
    {"SQLOp", sizeof(SQLOp), static_cast<std::uint32_t>(opFULLOTRJOIN), 28},
    {"eRELConstraint", sizeof(eRELConstraint), static_cast<std::uint32_t>(eRelOneOne), 3},
    {"eRELCategory", sizeof(eRELCategory), static_cast<std::uint32_t>(eRelBASEDON), 3},
    {"DsInfoReq", sizeof(DsInfoReq), static_cast<std::uint32_t>(dsNumTblConstraint), 7},
};

// A member inserted or dropped ahead of the last one shifts the last value, so a single number
// guards the length of the whole list. It cannot notice two earlier members trading places, nor an
// insertion that is balanced by a removal.
TEST(PublicHeaders, EnumerationsAreFourBytesInDeclaredOrder) {
    for (const EnumLayout& e : kEnums) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.size, 4u);
        EXPECT_EQ(e.lastValue, e.expectedLast);
    }
    // A few members in the middle of the long lists.
    EXPECT_EQ(fnCOUNT, 1u);
    // These spot checks narrow the gap left by looking at last values only: a shift that begins
    // before one of these members and is undone after it would still change the value seen here.
    EXPECT_EQ(fnTO_CHAR, 55u);
    EXPECT_EQ(canLIKE, 30u);
    EXPECT_EQ(opOUTERJOIN, 17u);
}

// These types are the building blocks of the records, so a wrong width here usually explains
// several failing offsets at once. It is worth reading this test's result first.
TEST(PublicHeaders, ArraysHandlesAndBasicTypesHaveTheirWidths) {
    struct Width { const char* name; std::size_t size, expected; };
    // sizeof applied to an array type gives the whole array, not a pointer, so DBIPATH counts 261
    // bytes. The lists of pointers are written as four pointers, 32 bytes on a 64-bit target and
    // 16 on a 32-bit one, whereas IntList stays at 16 on both. The three Boolean types differ in
    // width on purpose of layout: 2, 4 and 1 bytes, so they cannot stand in for one another inside
    // a record.
    const Width widths[] = {
        {"DBIPATH", sizeof(DBIPATH), 261}, {"DBINAME", sizeof(DBINAME), 32}, {"DBIEXT", sizeof(DBIEXT), 4},
        {"DBIDOTEXT", sizeof(DBIDOTEXT), 5}, {"DBIDRIVE", sizeof(DBIDRIVE), 128},
        {"DBITBLNAME", sizeof(DBITBLNAME), 261}, {"DBISPNAME", sizeof(DBISPNAME), 65},
        {"DBIUSERNAME", sizeof(DBIUSERNAME), 15}, {"DBIKEYEXP", sizeof(DBIKEYEXP), 221},
        {"DBIPICT", sizeof(DBIPICT), 176}, {"DBIMSG", sizeof(DBIMSG), 128},
        {"DBIDRTYPEDESC", sizeof(DBIDRTYPEDESC), 128}, {"DBISQLSTR", sizeof(DBISQLSTR), 8193},
        {"DBIKEY", sizeof(DBIKEY), 32}, {"DBIVCHK", sizeof(DBIVCHK), 256},
        {"NameList", sizeof(NameList), 4 * sizeof(void*)}, {"PacketList", sizeof(PacketList), 4 * sizeof(void*)},
        {"CBList", sizeof(CBList), 4 * sizeof(void*)}, {"IntList", sizeof(IntList), 16},
        {"CFGMode2", sizeof(CFGMode2), 4}, {"SQLType", sizeof(SQLType), 4},
        {"hDBICur", sizeof(hDBICur), sizeof(void*)}, {"WordBool", sizeof(WordBool), 2},
        {"LongBool", sizeof(LongBool), 4}, {"Boolean", sizeof(Boolean), 1},
    };
    // The table is local to the test, and each entry is traced by name so that a mismatch reports
    // the type and not merely two numbers.
    for (const Width& w : widths) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.size, w.expected);
    }
}

// The parameter list has to match the callback type exactly, references included, because a
// function pointer accepts no conversion of parameter types. Dropping a reference here would stop
// the assignment in the test below from compiling.
SmallInt CompareFirstByte(Pointer& LdObj, Pointer& Value1, Pointer& Value2, SmallInt iLen) {
    (void)LdObj;
    (void)iLen;
    // Both bytes are promoted to int before the subtraction, so a smaller first value gives a
    // negative result instead of wrapping round. One-byte operands keep the difference within -255
    // to 255, which survives the narrowing cast.
    return static_cast<SmallInt>(*static_cast<Byte*>(Value1) - *static_cast<Byte*>(Value2));
}

// Most of this check happens at compile time: the assignment to the callback type proves the
// signature. The call then proves that the arguments arrive intact through the extra level of
// indirection.
TEST(PublicHeaders, SortCallbackTypeTakesPointersByReference) {
    pfSORTCompFn fn = CompareFirstByte;
    ppfSORTCompFn pfn = &fn;
    Byte a = 5, b = 3;
    // The callback takes non-const references, which bind only to named Pointer variables; passing
    // &a directly would not compile. The first one may be null because the comparison ignores it.
    Pointer ld = nullptr, v1 = &a, v2 = &b;
    // The bytes 5 and 3 give 5 - 3 = 2. A result of -2 would mean that the two values had been
    // passed in the wrong order.
    EXPECT_EQ((*pfn)(ld, v1, v2, 1), 2);
}

// Catching by the base class and then casting down needs the type information of the exception
// classes to agree between this program and the runtime library. If it did not, the handler would
// be skipped or the cast would fail.
TEST(PublicHeaders, EngineErrorCrossesTheLibraryBoundary) {
    try {
        throw EDBEngineError(9729);
    } catch (const Db::EDatabaseError& e) {
        // A dynamic_cast to a reference throws std::bad_cast on a mismatch instead of yielding
        // null, so a wrong type fails the test without a separate check. The reference stays valid
        // only inside the handler, where the exception object is still alive.
        const auto& engine = dynamic_cast<const EDBEngineError&>(e);
        // ASSERT is used because the lines below index entry 0; with an empty list they must not
        // run.
        ASSERT_EQ(engine.ErrorCount(), 1);
        // The expected parts are computed from the same number that was thrown, so the test ties
        // the stored entry to ErrCat and ErrCode without repeating their results as literals.
        EXPECT_EQ(engine.Errors(0)->Category(), ErrCat(9729));
        EXPECT_EQ(engine.Errors(0)->SubCode(), ErrCode(9729));
    }
}

}  // namespace
