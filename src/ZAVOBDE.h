/*
 * Lays out a set of C-style records, enumerations, handles and pointer aliases, and has the
 * compiler check their sizes. The order of the sections matters: array and enumeration aliases
 * come first, then forward declarations, then the pointer aliases built on them, then the packed
 * definitions. A record that embeds another by value must follow it, as FLDDesc comes before
 * TuObjDesc and TuObjDesc before RESTCbDesc, while links by pointer may run in either direction.
 * After the packing is switched back, the size and offset checks compare the result with fixed
 * numbers, so a changed field, array length or base type stops the build.
 */
#pragma once
// ZAVOBDE: the older engine's API types under their own names, so that
// application code declaring variables, records and callbacks against that API
// compiles unchanged. Nothing in the library reads or writes these types; they
// carry names and layouts only. The only routines are ErrCat and ErrCode.
//
// Layout rules: records are packed (each field follows the one before without a
// gap) and enumerations are stored in four bytes, numbered from 0 in declared
// order. Records without pointers therefore have the same size on every
// platform; records with pointers grow with the pointer size. The
// static_asserts at the end pin both.
//
// The names live in Zavolant::BDE and are made visible in Zavolant by a
// using-directive: the several hundred unscoped enumerators stay out of the
// library's own namespace, and a library name of the same spelling takes
// precedence instead of breaking the build.
#include <cstddef>
#include <cstdint>

#include "db/FieldTypes.h"

namespace Zavolant::BDE {

// The engine API's basic types.
using Word = std::uint16_t;
using SmallInt = std::int16_t;
using Integer = std::int32_t;
using Byte = std::uint8_t;
using AnsiChar = char;
using Boolean = bool;
using WordBool = std::uint16_t;  // 0 false, any other value true
using LongBool = std::int32_t;   // 0 false, any other value true
using Pointer = void*;
using PAnsiChar = AnsiChar*;
using PWORD = Word*;

// C++ leaves the size of bool to the implementation. FMTNumber, FMTDate and FMTTime hold Boolean
// fields, and their sizes of 4, 9 and 16 bytes depend on each taking one byte. WordBool and
// LongBool are integers of two and four bytes, so the three kinds cannot replace one another in a
// record.
static_assert(sizeof(Boolean) == 1, "Boolean must be one byte");

// The dataset framework's four-byte enumerations that field descriptors use:
// the very types of Zavolant::Db, so that code seeing both namespaces names
// one type.
using Db::FLDVchk;
using Db::FLDRights;
using enum Db::FLDVchk;
using enum Db::FLDRights;

// A variant array descriptor, known here only by address.
struct TVarArray;
using PVarArray = TVarArray*;

// Character arrays.
using DBIPATH = AnsiChar[261];
using DBINAME = AnsiChar[32];
using DBIEXT = AnsiChar[4];
using DBIDOTEXT = AnsiChar[5];
using DBIDRIVE = AnsiChar[128];
using DBITBLNAME = AnsiChar[261];
using DBISPNAME = AnsiChar[65];
using DBIUSERNAME = AnsiChar[15];
using DBIKEYEXP = AnsiChar[221];
using DBIPICT = AnsiChar[176];
using DBIMSG = AnsiChar[128];
using DBIDRTYPEDESC = AnsiChar[128];
using DBISQLSTR = AnsiChar[8193];

// Other arrays.
using DBIKEY = Word[16];
using DBIVCHK = Byte[256];
using NameList = PAnsiChar[4];
using PacketList = PVarArray[4];
using CBList = Pointer[4];
using IntList = Integer[4];

// 32-bit integer types of their own name.
using CFGMode2 = std::int32_t;
using SQLType = std::int32_t;

// Handles: opaque, one representation under distinct names.
struct _hDBIObj {};
using hDBIObj = _hDBIObj*;
using hDBIDb = _hDBIObj*;
using hDBIQry = _hDBIObj*;
using hDBIStmt = _hDBIObj*;
using hDBICur = _hDBIObj*;
using hDBISes = _hDBIObj*;
using hDBIXlt = _hDBIObj*;
using hDBICfg = _hDBIObj*;
using hDBIXact = _hDBIObj*;
using hDBIFilter = _hDBIObj*;
using hDBIDR = _hDBIObj*;

// Enumerations.
enum LKUPType : std::uint32_t { lkupNONE, lkupPRIVATE, lkupALLCORRESP, lkupHELP, lkupALLCORRESPHELP };
// The fixed underlying type sets the width here and in the enumerations that follow; without it
// the compiler could choose another integer type and the records holding these values could change
// size.
enum RINTType : std::uint32_t { rintMASTER, rintDEPENDENT };
enum RINTQual : std::uint32_t { rintRESTRICT, rintCASCADE };
// objFILLER takes 0, so the named objects run from objSYSTEM at 1 to objREPOSITORY at 9. Removing
// the filler would shift each of them down by one.
enum DBIOBJType : std::uint32_t {
    objFILLER, objSYSTEM, objSESSION, objDRIVER, objDATABASE, objCURSOR, objSTATEMENT, objCLIENT, objDBSEC,
    objREPOSITORY,
};
enum DBIShareMode : std::uint32_t { dbiOPENSHARED, dbiOPENEXCL };
// Zero is dbiREADWRITE, and zero in DBIShareMode is dbiOPENSHARED, so a zero-filled CURProps or
// TCBDBLogin reads as shared and writable rather than as not set.
enum DBIOpenMode : std::uint32_t { dbiREADWRITE, dbiREADONLY };
enum DBILockType : std::uint32_t { dbiNOLOCK, dbiWRITELOCK, dbiREADLOCK };
enum XLTMode : std::uint32_t { xltNONE, xltRECORD, xltFIELD };
enum UPDLockMode : std::uint32_t { updWHEREALL, updWHEREKEYCHG, updWHEREKEY };
enum TEXACTRECCNTExpensive : std::uint32_t { exactRecCntINEXPENSIVE, exactRecCntEXPENSIVE, exactRecCntUNKNOWN };
// There is no neutral value here: 0 is dbiDelayedUpdCommit, so a variable cleared to zero names
// the commit command.
enum DBIDelayedUpdCmd : std::uint32_t {
    dbiDelayedUpdCommit, dbiDelayedUpdCancel, dbiDelayedUpdCancelCurrent, dbiDelayedUpdPrepare,
};
// The values rise with the strictness of isolation, 0 for dirty reads up to 2 for repeatable
// reads, so comparing two of them as numbers ranks them.
enum eXILType : std::uint32_t { xilDIRTYREAD, xilREADCOMMITTED, xilREPEATABLEREAD };
enum eXEnd : std::uint32_t { xendCOMMIT, xendCOMMITKEEP, xendABORT };
enum eXState : std::uint32_t { xsINACTIVE, xsACTIVE };
enum DBISearchCond : std::uint32_t { keySEARCHEQ, keySEARCHGT, keySEARCHGEQ };
// These are consecutive numbers, not bit flags. Combining crADD (1) and crCOPY (2) with a bitwise
// or gives 3, which is crMODIFY. CRTblDesc points to values of this type beside its descriptor
// arrays.
enum CROpType : std::uint32_t {
    crNOOP, crADD, crCOPY, crMODIFY, crDROP, crREDO, crTABLE, crGROUP, crFAMILY, crDONE, crDROPADD,
};
// batchAPPENDUPDATE is a value of its own, 2, and not the other two combined: batchAPPEND is 0 and
// batchUPDATE is 1, so or-ing them gives just batchUPDATE.
enum eBATMode : std::uint32_t { batchAPPEND, batchUPDATE, batchAPPENDUPDATE, batchSUBTRACT, batchCOPY };
enum SORTOrder : std::uint32_t { sortASCEND, sortDESCEND };
enum DRVCat : std::uint32_t { drvFILLER, drvFILE, drvOTHERSERVER, drvSQLBASEDSERVER, drvOLEDBPROVIDER };
// Three fillers take 0 to 2, which puts opDBCREATE at 3 and opTBLOPEN at 6. The op prefix is
// shared with SQLOp further down; both are unscoped in one namespace, so a name used in one cannot
// be used again in the other.
enum OPType : std::uint32_t { opFILLER0, opFILLER1, opFILLER2, opDBCREATE, opDBOPEN, opTBLCREATE, opTBLOPEN };
enum PROPValid : std::uint32_t { epropINVALID, epropCANGET, epropCANSET };
enum DelayUpdErrOpType : std::uint32_t { delayupdNONE, delayupdMODIFY, delayupdINSERT, delayupdDELETE };
// From 1 to 10 the values alternate, odd for the NEW names and even for the OLD ones: restrNEWFLD
// is 1, restrOLDFLD 2, restrOLDSEC 10. restrNEWTABLE at 11 has no OLD partner.
enum RESTErrObjType : std::uint32_t {
    restrNONE, restrNEWFLD, restrOLDFLD, restrNEWINDEX, restrOLDINDEX, restrNEWVCHK, restrOLDVCHK, restrNEWRINT,
    restrOLDRINT, restrNEWSEC, restrOLDSEC, restrNEWTABLE,
};
enum CBInputId : std::uint32_t {
    cbiFILLER, cbiMDXMISSING, cbiPDXLOOKUP, cbiPDXBLOB, cbiDBTMISSING, cbiDRINPUT, cbiRINTMISSING,
};
enum CBSCType : std::uint32_t { cbscRETURN, cbscSQL };
enum CBYieldStep : std::uint32_t { cbYieldFirst, cbYieldContinue, cbYieldLast };
enum DBIQryLang : std::uint32_t { qrylangUNKNOWN, qrylangQBE, qrylangSQL };
enum STMTParamType : std::uint32_t { paramUNKNOWN, paramIN, paramOUT, paramINOUT, paramRET };
enum STMTParamFormat : std::uint32_t { paramfmtUNKNOWN, paramfmtNUMBER, paramfmtNAME };
// The position in this list is the value, so new names can go only at the end. Inserting one
// before fnCHR, for example, would move fnCHR from 25 to 26 and shift everything after it. Zero is
// a real function, fnAVG, so a cleared eStdFn in DBIFUNCDesc does not mean that no function was
// given.
enum DBISTDFuncs : std::uint32_t {
    fnAVG, fnCOUNT, fnMIN, fnMAX, fnSUM, fnSTDDEV, fnVARIANCE, fnABS, fnCEIL, fnCOS, fnCOSH, fnEXP, fnFLOOR, fnLN,
    fnLOG, fnMOD, fnPOWER, fnROUND, fnSIGN, fnSIN, fnSINH, fnSQRT, fnTAN, fnTANH, fnTRUNC, fnCHR, fnCONCAT,
    fnINITCAP, fnLOWER, fnLPAD, fnLTRIM, fnNLS_INITCAP, fnNLS_LOWER, fnNLS_UPPER, fnREPLACE, fnRPAD, fnRTRIM,
    fnSOUNDEX, fnSUBSTR, fnSUBSTRB, fnTRANSLATE, fnUPPER, fnASCII, fnINSTR, fnINSTRB, fnLENGTH, fnLENGTHB,
    fnNLSSORT, fnADD_MONTHS, fnLAST_DAY, fnMONTHS_BETWEEN, fnNEW_TIME, fnNEXT_DAY, fnSYSDATE, fnCONVERT, fnTO_CHAR,
    fnTO_DATE, fnTO_MULTI_BYTE, fnTO_NUMBER, fnTO_SINGLE_BYTE, fnUID, fnUSER, fnORACLEMISC, fnACOS, fnASIN, fnATAN,
    fnATN2, fnCOT, fnDEGREES, fnLOG10, fnPI, fnRADIANS, fnRAND, fnTEXTPTR, fnTEXTVALID, fnCHARINDEX, fnDIFFERENCE,
    fnPATINDEX, fnREPLICATE, fnREVERSE, fnRIGHT, fnSPACE, fnSTR, fnSTUFF, fnCOL_NAME, fnCOL_LENGTH, fnDATALENGTH,
    fnDB_ID, fnDB_NAME, fnHOST_ID, fnHOST_NAME, fnINDEX_COL, fnOBJECT_ID, fnOBJECT_NAME, fnUSER_ID, fnUSER_NAME,
    fnLEFT, fnLOCATE, fnTRUNCATE, fnCURTIME, fnDAYNAME, fnDAYOFMONTH, fnDAYOFWEEK, fnDAYOFYEAR, fnHOUR, fnMINUTE,
    fnMONTH, fnMONTHNAME, fnNOW, fnQUARTER, fnSECOND, fnWEEK, fnYEAR, fnDAY, fnWEEKDAY, fnTODAY, fnDATE, fnINFMISC,
};
// fnDummy only holds the value 0, so that fnListINCL_USER_DEF becomes 1.
enum DBIFUNCOpts : std::uint32_t { fnDummy, fnListINCL_USER_DEF };
enum CFGMode : std::uint32_t { cfgPersistent, cfgSession, cfgAll };
enum CFGUpdate : std::uint32_t { cfgUpdateOn, cfgUpdateOff };
enum FMLType : std::uint32_t {
    fmlUNKNOWN, fmlTABLE, fmlINDEX, fmlFORM, fmlREPORT, fmlVALCHECK, fmlSECINDEX, fmlSECINDEX2, fmlBLOBFILE,
};
// Operator codes stored in the canOp field of the CAN records. They are a separate numbering from
// SQLOp: canEQ is 3 and canAND is 10, while opEQUAL is 1 and opAND is 13, so converting between
// the two needs a mapping and not a cast.
enum CANOp : std::uint32_t {
    canNOTDEFINED, canISBLANK, canNOTBLANK, canEQ, canNE, canGT, canLT, canGE, canLE, canNOT, canAND, canOR,
    canTUPLE2, canFIELD2, canCONST2, canMINUS, canADD, canSUB, canMUL, canDIV, canMOD, canREM, canSUM, canCOUNT,
    canMIN, canMAX, canAVG, canCONT, canUDF2, canCONTINUE2, canLIKE, canIN, canLIST2, canUPPER, canLOWER, canFUNC2,
    canLISTELEM2, canASSIGN,
};
// The tag stored first in each CAN node record. It gives the kind of node, while CANOp beside it
// gives the operator, so a reader looks at this value before choosing a member of CANNode.
enum NODEClass : std::uint32_t {
    nodeNULL, nodeUNARY, nodeBINARY, nodeCOMPARE, nodeFIELD, nodeCONST, nodeTUPLE, nodeCONTINUE, nodeUDF, nodeLIST,
    nodeFUNC, nodeLISTELEM,
};
enum DBIQryType : std::uint32_t { dbiqryDEFAULT, dbiqryDIRTY, dbiqryCLEAN, dbiqryRESTART };
enum QryEvalMode : std::uint32_t { qryModeNONE, qryModeLOCAL, qryModeSERVER, qryModeEITHER, qryModeNOWLOCAL };
enum LIVENESS : std::uint32_t { wantDEFAULT, wantLIVE, wantCANNED, wantSPEED };
// NOCHECK is the one enumerator here without the chk prefix, which makes it the likeliest of the
// four to meet another name or a macro of the same spelling.
enum CHECKType : std::uint32_t { NOCHECK, chkCHECK, chkCHECKPLUS, chkCHECKDESC };
// The arithmetic names end in X, opPLUSX to opDIVX at 9 to 12. SQLExpr stores one of these codes
// next to the list of its operands.
enum SQLOp : std::uint32_t {
    opUNKNOWNOP, opEQUAL, opNOTEQ, opLESSEQUAL, opGREQUAL, opLESS, opGREATER, opLIKE, opNOT, opPLUSX, opMINUSX,
    opTIMESX, opDIVX, opAND, opOR, opBLANK, opAS, opOUTERJOIN, opNOTLIKE, opCHANGETO, opUPPER, opLOWER, opTRIM,
    opSUBSTRING, opPAND, opPOR, opPNOT, opEXTRACT, opFULLOTRJOIN,
};
enum eRELConstraint : std::uint32_t { eRelManyMany, eRelManyOne, eRelOneMany, eRelOneOne };
enum eRELCategory : std::uint32_t { eRelGENERAL, eRelCONTAINS, eRelREFERS, eRelBASEDON };
enum DsInfoReq : std::uint32_t {
    dsNumSources, dsDefSources, dsSource, dsFieldSource, dsFieldDefault, dsFieldDomainExpr, dsTblConstraint,
    dsNumTblConstraint,
};

// Sort comparison callback: the three pointers are passed by reference.
using pfSORTCompFn = SmallInt (*)(Pointer& LdObj, Pointer& Value1, Pointer& Value2, SmallInt iLen);

// Records are declared ahead so that the pointer types can precede them.
struct DBIEnv;
// Until its definition below, each of these types is incomplete: pointers to it can be formed, but
// it cannot be embedded or measured. This is also what lets LIST and SQLObject refer to each
// other.
struct SYSVersion;
struct SYSConfig;
struct SYSInfo;
struct CLIENTInfo;
struct SESInfo;
struct FLDDesc;
struct BLOBParamDesc;
struct IDXDesc;
struct VCHKDesc;
struct RINTDesc;
struct SECDesc;
struct ObjAttrDesc;
struct ObjTypeDesc;
struct ObjParentDesc;
struct ServerColDesc;
struct CURProps;
struct RECProps;
struct XInfo;
struct CRTblDesc;
struct BATTblDesc;
struct DRVType;
struct TBLType;
struct IDXType;
struct FLDType;
struct CBPROGRESSDesc;
struct DELAYUPDCbDesc;
struct TCBDBLogin;
struct TRACEDesc;
// The keyword must agree with the later definition. A type defined as a union, here and at CANNode
// and SQLObject, cannot be declared ahead as a struct.
union TuObjDesc;
struct RESTCbDesc;
struct CBEntry;
struct CBInputDesc;
struct CBLoginDesc;
struct FMTNumber;
struct FMTDate;
struct FMTTime;
struct FMTBcd;
struct DBIErrInfo;
struct DBDesc;
struct USERDesc;
struct TBLBaseDesc;
struct TBLExtDesc;
struct TBLFullDesc;
struct FILEDesc;
struct SPDesc;
struct SPParamDesc;
struct DBIFUNCDesc;
struct DBIFUNCArgDesc;
struct CFGDesc;
struct FMLDesc;
struct LDDesc;
struct LOCKDesc;
struct CANHdr;
struct CANUnary;
struct CANBinary;
struct CANField;
struct CANConst;
struct CANTuple;
struct CANContinue;
struct CANCompare;
struct CANFunc;
struct CANListElem;
struct CANUdf;
struct CANList;
union CANNode;
struct CANExpr;
struct FILTERInfo;
struct DBIQryProp;
struct DBIQryProgress;
struct QueryLowProps;
struct LIST;
struct SQLRelation;
struct SQLColumn;
struct SQLConstant;
struct SQLExpr;
struct SQLAggr;
struct SQLCell;
union SQLObject;
struct TSQLRequest;
struct STMTBaseDesc;
struct TOSBLObj;
struct DROBJType;
struct DBIEnumFld;
struct DREnumAttrDomain;
struct DRATTRDesc;
struct DRRELType;
struct DRObject;
struct DataSources;

// Pointer types.
using phDBIObj = hDBIObj*;
using phDBIDb = hDBIDb*;
using phDBIQry = hDBIQry*;
using phDBIStmt = hDBIStmt*;
using phDBICur = hDBICur*;
using phDBISes = hDBISes*;
using phDBIXlt = hDBIXlt*;
using phDBICfg = hDBICfg*;
using phDBIXact = hDBIXact*;
using phDBIFilter = hDBIFilter*;
using phDBIDR = hDBIDR*;
using pDBIEnv = DBIEnv*;
using pSYSVersion = SYSVersion*;
using pSYSConfig = SYSConfig*;
using pSYSInfo = SYSInfo*;
using pCLIENTInfo = CLIENTInfo*;
using pSESInfo = SESInfo*;
using pFLDDesc = FLDDesc*;
using pBLOBParamDesc = BLOBParamDesc*;
using pIDXDesc = IDXDesc*;
using pVCHKDesc = VCHKDesc*;
using pRINTDesc = RINTDesc*;
using pSECDesc = SECDesc*;
using pObjAttrDesc = ObjAttrDesc*;
using pObjTypeDesc = ObjTypeDesc*;
using pObjParentDesc = ObjParentDesc*;
using pServerColDesc = ServerColDesc*;
using pCURProps = CURProps*;
using pRECProps = RECProps*;
using pXInfo = XInfo*;
using PCMPBkMkRslt = Integer*;
using pCROpType = CROpType*;
using pCRTblDesc = CRTblDesc*;
using pBATTblDesc = BATTblDesc*;
using pSORTOrder = SORTOrder*;
using ppfSORTCompFn = pfSORTCompFn*;
using pDRVType = DRVType*;
using pTBLType = TBLType*;
using pIDXType = IDXType*;
using pFLDType = FLDType*;
using pCBPROGRESSDesc = CBPROGRESSDesc*;
using PDELAYUPDCbDesc = DELAYUPDCbDesc*;
using pCBDBLogin = TCBDBLogin*;
using pTRACECat = Integer*;
using pTRACEDesc = TRACEDesc*;
using PCBInputDesc = CBInputDesc*;
using pCBLoginDesc = CBLoginDesc*;
using PCBSCType = CBSCType*;
using PCBYieldStep = CBYieldStep*;
using pFMTNumber = FMTNumber*;
using pFMTDate = FMTDate*;
using pFMTTime = FMTTime*;
using pFMTBcd = FMTBcd*;
using pDBIErrInfo = DBIErrInfo*;
using pDBDesc = DBDesc*;
using pUSERDesc = USERDesc*;
using pTBLBaseDesc = TBLBaseDesc*;
using pTBLExtDesc = TBLExtDesc*;
using pTBLFullDesc = TBLFullDesc*;
using pFILEDesc = FILEDesc*;
using pSPDesc = SPDesc*;
using pSPParamDesc = SPParamDesc*;
using pDBIFUNCDesc = DBIFUNCDesc*;
using pDBIFUNCArgDesc = DBIFUNCArgDesc*;
using pCFGDesc = CFGDesc*;
using pFMLType = FMLType*;
using pFMLDesc = FMLDesc*;
using pLDDesc = LDDesc*;
using pLOCKDesc = LOCKDesc*;
using pCANOp = CANOp*;
using pCANHdr = CANHdr*;
using pCANUnary = CANUnary*;
using pCANBinary = CANBinary*;
using pCANField = CANField*;
using pCANConst = CANConst*;
using pCANTuple = CANTuple*;
using pCANContinue = CANContinue*;
using pCANCompare = CANCompare*;
using pCANFunc = CANFunc*;
using pCANListElem = CANListElem*;
using pCANUdf = CANUdf*;
using pCANList = CANList*;
using pCANNode = CANNode*;
using pCANExpr = CANExpr*;
using ppCANExpr = pCANExpr*;
using pFILTERInfo = FILTERInfo*;
using pDBIQryProp = DBIQryProp*;
using pDBIQryProgress = DBIQryProgress*;
using pQueryLowProps = QueryLowProps*;
using pSQLObject = SQLObject*;
using pLIST = LIST*;
using pSQLRelation = SQLRelation*;
using pSQLColumn = SQLColumn*;
using pSQLConstant = SQLConstant*;
using pSQLExpr = SQLExpr*;
using pSQLAggr = SQLAggr*;
using pSQLCell = SQLCell*;
using PSQLRequest = TSQLRequest*;
using PSTMTBaseDesc = STMTBaseDesc*;
using pDROBJType = DROBJType*;
using pDBIEnumFld = DBIEnumFld*;
using pDREnumAttrDomain = DREnumAttrDomain*;
using pDRATTRDesc = DRATTRDesc*;
using pDRRELType = DRRELType*;
using pDRObject = DRObject*;
using pDataSources = DataSources*;
using PNameList = NameList*;
using PPacketList = PacketList*;
using PCBList = CBList*;
using PIntList = IntList*;

#pragma pack(push, 1)

// Embedded arrays whose element type the layout leaves open are declared as
// bytes (characters for text), keeping their byte width.

struct DBIEnv {
    // With several names on one line, each gets a full array of its own, in the order written.
    // Here that is 2 * 261 bytes, then 2 for the flag and 2 * 32 for the names, 588 in all.
    // Reordering the names on a line therefore changes the layout although the total stays the
    // same.
    DBIPATH szWorkDir, szIniFile;
    WordBool bForceLocalInit;
    DBINAME szLang, szClientName;
};
struct SYSVersion {
    Word iVersion, iIntfLevel;
    Integer dateVer, timeVer;
    AnsiChar szVersion[20];
};
struct SYSConfig {
    WordBool bLocalShare;
    Word iNetProtocol;
    WordBool bNetShare;
    DBINAME szNetType;
    DBIUSERNAME szUserName;
    DBIPATH szIniFile;
    DBINAME szLangDriver;
};
struct SYSInfo {
    Word iBufferSpace, iHeapSpace, iDrivers, iClients, iSessions, iDatabases, iCursors;
};
// The sum is 32 + 2 + 261 + 32 = 327, an odd number. Without packing, the Word field would make
// the compiler round the record up to 328. A zero-terminated name in a DBINAME has room for 31
// characters.
struct CLIENTInfo {
    DBINAME szName;
    Word iSessions;
    DBIPATH szWorkDir;
    DBINAME szLang;
};
struct SESInfo {
    Word iSession;
    DBINAME szName;
    Word iDatabases, iCursors;
    SmallInt iLockWait;
    DBIPATH szNetDir, szPrivDir;
};
// The fields up to iNullOffset fill 48 bytes, the two four-byte enumerations end at 56, and the
// flag and the four spare bytes bring the record to 62. An unpacked build would round this to 64,
// so arrays of descriptors would step by the wrong distance.
struct FLDDesc {
    Word iFldNum;
    DBINAME szName;
    Word iFldType, iSubType;
    SmallInt iUnits1, iUnits2;
    Word iOffset, iLen, iNullOffset;
    FLDVchk efldvVchk;
    FLDRights efldrRights;
    WordBool bCalcField;
    // Spare bytes count towards the size, here and in the other records with iUnUsed or
    // aulReserved. A new field has to be taken out of them, not added in front of them.
    Byte iUnUsed[4];
};
struct BLOBParamDesc {
    Pointer pBlobBuffer;
    Integer ulBlobLen;
    Byte iUnUsed[8];
};
// The 261-byte name pushes the fields after it to odd offsets: iIndexId sits at 261 and aiKeyFld
// at 349. Code that takes a Word pointer to such a field gets a misaligned address, which some
// processors refuse, so copying the bytes out is the portable way to read through a pointer.
struct IDXDesc {
    DBITBLNAME szName;
    Word iIndexId;
    DBINAME szTagName, szFormat;
    WordBool bPrimary, bUnique, bDescending, bMaintained, bSubset, bExpIdx;
    Word iCost, iFldsInKey, iKeyLen;
    WordBool bOutofDate;
    Word iKeyExpType;
    DBIKEY aiKeyFld;
    DBIKEYEXP szKeyExp, szKeyCond;
    WordBool bCaseInsensitive;
    Word iBlockSize, iRestrNum;
    // This is 32 bytes for the 16 entries of aiKeyFld, so a byte index here is not the index of a
    // key field.
    Byte abDescending[32];
    Byte iUnUsed[32];
};
// After five two-byte fields come three 256-byte value buffers and the 176-byte picture, which
// puts elkupType at 10 + 768 + 176 = 954. That is not a multiple of four, so default alignment
// would move it to 956. The has-flags are separate from the buffers, so a buffer's content alone
// does not tell whether a value is present.
struct VCHKDesc {
    Word iFldNum;
    WordBool bRequired, bHasMinVal, bHasMaxVal, bHasDefVal;
    DBIVCHK aMinVal, aMaxVal, aDefVal;
    DBIPICT szPict;
    LKUPType elkupType;
    DBIPATH szLkupTblName;
};
// eType starts at 34, and the 261-byte table name after it puts eModOp at 299 and eDelOp at 303.
// The two field arrays have 16 places each, which limits iFldCount to 16.
struct RINTDesc {
    Word iRintNum;
    DBINAME szRintName;
    RINTType eType;
    DBIPATH szTblName;
    RINTQual eModOp, eDelOp;
    Word iFldCount;
    DBIKEY aiThisTabFld, aiOthTabFld;
};
// eprvTable is a four-byte integer at offset 2. The similarly named eprvRights in CURProps is only
// a Word, so the two fields cannot be copied over each other as raw bytes.
struct SECDesc {
    Word iSecNum;
    Integer eprvTable;
    Word iFamRights;
    DBINAME szPassword;
    Byte aprvFld[1024];
};
// The pointer starts at offset 2, so the record takes 10 bytes with 8-byte pointers and 6 with
// 4-byte ones. It holds only the address of the text; nothing in the record manages its lifetime.
struct ObjAttrDesc {
    Word iFldNum;
    PAnsiChar pszAttributeName;
};
struct ObjTypeDesc {
    Word iFldNum;
    DBINAME szTypeName;
};
struct ObjParentDesc {
    Word iFldNum, iParentFldNum;
};
struct ServerColDesc {
    Word iFldNum;
    WordBool bServerCol;
};
// The longest of the property records, and sensitive to every width in it: eOpenMode begins at 313
// and the spare bytes at 395, for a total of 427. Both offsets are checked below, since two errors
// that cancel out would leave the total unchanged.
struct CURProps {
    DBITBLNAME szName;
    Word iFNameSize;
    DBINAME szTableType;
    Word iFields, iRecSize, iRecBufSize, iKeySize, iIndexes, iValChecks, iRefIntChecks, iBookMarkSize;
    WordBool bBookMarkStable;
    DBIOpenMode eOpenMode;
    DBIShareMode eShareMode;
    WordBool bIndexed;
    SmallInt iSeqNums;
    WordBool bSoftDeletes, bDeletedOn;
    Word iRefRange;
    XLTMode exltMode;
    Word iRestrVersion;
    WordBool bUniDirectional;
    // Dummy4 has to stay although its name carries no meaning: it takes offsets 341 and 342, and
    // without it iFmlRights and everything after it would move down by two bytes.
    Word eprvRights, Dummy4, iFmlRights, iPasswords, iCodePage;
    WordBool bProtected;
    Word iTblLevel;
    DBINAME szLangDriver;
    WordBool bFieldMap;
    Word iBlockSize;
    WordBool bStrictRefInt;
    Word iFilters;
    WordBool bTempTable;
    Byte iUnUsed[32];
};
struct RECProps {
    Integer iSeqNum, iPhyRecNum;
    Word iRecStatus;
    WordBool bSeqNumChanged, bDeleteFlag;
};
struct XInfo {
    eXState exState;
    eXILType eXIL;
    Word uNests;
};
// Most of this record repeats one group: a count, a pointer to CROpType values and a pointer to
// descriptors, for fields, indexes, security, value checks and referential integrity. The optional
// parameters end it with a count, a descriptor pointer and an untyped data pointer. The fixed part
// is 634 bytes and there are 12 pointers, so the size is 730 bytes with 8-byte pointers and 682
// with 4-byte ones.
struct CRTblDesc {
    DBITBLNAME szTblName;
    DBINAME szTblType;
    DBIPATH szErrTblName;
    DBINAME szUserName, szPassword;
    WordBool bProtected, bPack;
    Word iFldCount;
    pCROpType pecrFldOp;
    pFLDDesc pfldDesc;
    Word iIdxCount;
    pCROpType pecrIdxOp;
    pIDXDesc pidxDesc;
    Word iSecRecCount;
    pCROpType pecrSecOp;
    pSECDesc psecDesc;
    Word iValChkCount;
    pCROpType pecrValChkOp;
    pVCHKDesc pvchkDesc;
    Word iRintCount;
    pCROpType pecrRintOp;
    pRINTDesc printDesc;
    Word iOptParams;
    pFLDDesc pfldOptParams;
    Pointer pOptData;
};
// The handle comes first, so every later offset depends on the pointer size: szTblName starts at 8
// with 8-byte pointers and at 4 with 4-byte ones.
struct BATTblDesc {
    hDBIDb hDb;
    DBIPATH szTblName;
    DBINAME szTblType, szUserName, szPassword;
};
struct DRVType {
    DBINAME szType, szText;
    DRVCat edrvCat;
    WordBool bTrueDb;
    DBINAME szDbType;
    WordBool bMultiUser, bReadWrite, bTrans, bPassThruSQL, bLogIn, bCreateDb, bDeleteDb, bCreateTable, bDeleteTable, bMultiplePWs;
    Word iDriverVersion;
    WordBool bSQLRowid;
    Byte iUnUsed[30];
};
struct TBLType {
    Word iId;
    DBINAME szName, szText, szFormat;
    WordBool bReadWrite, bCreate, bRestructure, bValChecks, bSecurity, bRefIntegrity, bPrimaryKey, bIndexing;
    Word iFldTypes, iMaxRecSize, iMaxFldsInTable, iMaxFldNameLen, iTblLevel;
    Byte iUnUsed[32];
};
struct IDXType {
    Word iId;
    DBINAME szName, szText, szFormat;
    WordBool bComposite, bPrimary, bUnique, bKeyDescending, bFldDescending, bMaintained, bSubset, bKeyExpr, bCaseInsensitive;
    Byte iUnUsed[32];
};
struct FLDType {
    Word iId;
    DBINAME szName, szText;
    Word iPhyType, iXltType, iXltSubType, iMaxUnits1, iMaxUnits2, iPhySize;
    WordBool bRequired, bDefaultVal, bMinVal, bMaxVal, bRefIntegrity, bOtherChecks, bKeyed, bMultiplePerTable;
    Word iMinUnits1, iMinUnits2;
    WordBool bCreateable;
    DBINAME szNativeName;
    Byte iUnUsed[32];
};
struct CBPROGRESSDesc {
    SmallInt iPercentDone;
    DBIMSG szMsg;
};
// Packing puts the enumeration at 2, the buffer size at 6 and the two pointers at 8, which gives
// 24 bytes with 8-byte pointers. With default alignment the same fields would take 32. One
// iRecBufSize stands beside both record buffers.
struct DELAYUPDCbDesc {
    Word iErrCode;
    DelayUpdErrOpType eDelayUpdOpType;
    Word iRecBufSize;
    Pointer pNewRecBuf, pOldRecBuf;
};
struct TCBDBLogin {
    DBINAME szDbName;
    DBIOpenMode eOpenMode;
    DBIShareMode eShareMode;
    DBINAME szPassword;
    LongBool bCallbackToClose;
    hDBIDb hDb;
};
// The array of one character marks where the text begins, at offset 6. sizeof counts just that one
// character and gives 7, so copying the record by its size would cut off any longer text that
// follows it in memory.
struct TRACEDesc {
    Integer eTraceCat;
    Word uTotalMsgLen;
    AnsiChar pszTrace[1];
};
// Variant record: every member starts at offset 0.
union TuObjDesc {
    FLDDesc fldDesc;
    IDXDesc idxDesc;
    // The largest member, at 1219 bytes, and so the size of the whole union. The others range from
    // 62 bytes for FLDDesc to 1064 for SECDesc, and the bytes beyond a smaller member carry
    // nothing that belongs to it.
    VCHKDesc vchkDesc;
    RINTDesc rintDesc;
    SECDesc secDesc;
};
// The union has no tag of its own, so eRestrObjType outside it is the only field here that names a
// kind of object. Three Words and the enumeration place the union at offset 10, and 10 + 1219
// gives 1229.
struct RESTCbDesc {
    Word iErrCode, iTblNum, iObjNum;
    RESTErrObjType eRestrObjType;
    TuObjDesc uObjDesc;
};
struct CBEntry {
    DBINAME szKeyWord;
    DBIMSG szHelp;
};
// The entries start at 4 + 4 + 2 + 128 = 138, and four of 160 bytes bring the total to 778. The
// array has four places whatever iCount says, so a loop over the entries must stop at four.
struct CBInputDesc {
    CBInputId eCbInputId;
    SmallInt iCount, iSelection;
    WordBool bSave;
    DBIMSG szMsg;
    CBEntry acbEntry[4];  // 640 bytes
};
struct CBLoginDesc {
    DBINAME szUserName, szGroupName, szUserPassword;
};
struct FMTNumber {
    AnsiChar cDecimalSeparator, cThousandSeparator;
    Byte iDecimalDigits;
    Boolean bLeadingZero;
};
// Four characters and five single bytes make 9. The odd size matters in QueryLowProps, where this
// record is embedded and the next field follows at an odd offset.
struct FMTDate {
    AnsiChar szDateSeparator[4];
    Byte iDateMode;
    Boolean bFourDigitYear, bYearBiased, bMonthLeadingZero, bDayLeadingZero;
};
struct FMTTime {
    AnsiChar cTimeSeparator;
    Boolean bTwelveHour;
    AnsiChar szAmString[6];
    AnsiChar szPmString[6];
    Boolean bSeconds, bMilSeconds;
};
struct FMTBcd {
    Byte iPrecision, iSignSpecialPlaces;
    Byte iFraction[32];
};
struct DBIErrInfo {
    Word iError;
    DBIMSG szErrCode;
    AnsiChar szContext[512];
};
struct DBDesc {
    DBINAME szName, szText;
    DBIPATH szPhyName;
    DBINAME szDbType;
};
struct USERDesc {
    DBIUSERNAME szUserName;
    Word iNetSession, iProductClass;
    AnsiChar szSerialNum[22];
};
// Two 261-byte names, the extension and the type put dtDate at 558, which is not a multiple of
// four. The order of the three integers is date, time, size.
struct TBLBaseDesc {
    DBITBLNAME szName, szFileName;
    DBIEXT szExt;
    DBINAME szType;
    Integer dtDate, tmTime, iSize;
    WordBool bView, bSynonym;
};
// On its own this record would have natural alignment, with iRecords at 44. Inside TBLFullDesc it
// starts at 574, so iRecords lands at 618, which is not a multiple of four.
struct TBLExtDesc {
    DBINAME szStruct;
    Word iRestrVersion, iRecSize, iFields, iIndexes, iValChecks, iRintChecks;
    Integer iRecords;
    WordBool bProtected, bValidInfo;
};
struct TBLFullDesc {
    TBLBaseDesc tblBase;
    TBLExtDesc tblExt;
};
// The integers here run size, date, time, while TBLBaseDesc has date, time, size. Copying the 12
// bytes as a block from one record to the other would mix up the values, so they have to be
// assigned by name.
struct FILEDesc {
    DBIPATH szFileName;
    DBIEXT szExt;
    WordBool bDir;
    Integer iSize, dtDate, tmTime;
};
struct SPDesc {
    DBISPNAME szName;
    Integer dtDate, tmTime;
};
// It resembles FLDDesc but is not interchangeable with it: the two agree only in the number and
// name at the start. At offset 34 this record has the four-byte eParamType, where FLDDesc has
// iFldType and iSubType.
struct SPParamDesc {
    Word uParamNum;
    DBINAME szName;
    STMTParamType eParamType;
    Word uFldType, uSubType;
    SmallInt iUnits1, iUnits2;
    Word uOffset, uLen, uNullOffset;
};
// The 255-byte description makes the offsets odd: uOverload is at 287 and eStdFn at 289, for a
// total of 293.
struct DBIFUNCDesc {
    DBINAME szName;
    AnsiChar szDesc[255];
    Word uOverload;
    DBISTDFuncs eStdFn;
};
struct DBIFUNCArgDesc {
    Word uArgNum, uFldType, uSubType, ufuncFlags;
};
struct CFGDesc {
    DBINAME szNodeName;
    AnsiChar szDescription[128];
    Word iDataType;
    AnsiChar szValue[128];
    WordBool bHasSubnodes;
};
struct FMLDesc {
    DBINAME szName;
    Word iId;
    FMLType eType;
    DBIPATH szFileName;
};
struct LDDesc {
    DBINAME szName, szDesc;
    Word iCodePage, PrimaryCpPlatform, AlternateCpPlatform;
};
// The 15-byte user name puts iNetSession at 17 and iRecNum at 21. The record is 27 bytes long, so
// in an array the alignment of each field changes from one element to the next.
struct LOCKDesc {
    Word iType;
    DBIUSERNAME szUserName;
    Word iNetSession, iSession;
    Integer iRecNum;
    Word iInfo;
};
// The first eight bytes that the CAN node records have in common: the kind of node, then the
// operator. C++ allows such a common beginning to be read through any member of a union, so canHdr
// can be examined before the real member of a CANNode is known. A node record must therefore keep
// these two fields first and in this order.
struct CANHdr {
    NODEClass nodeClass;
    CANOp canOp;
};
struct CANUnary {
    NODEClass nodeClass;
    CANOp canOp;
    Word iOperand1;
};
struct CANBinary {
    NODEClass nodeClass;
    CANOp canOp;
    Word iOperand1, iOperand2;
};
// Operands, sizes and offsets in the node records are Words, so none of them can express a value
// above 65535.
struct CANField {
    NODEClass nodeClass;
    CANOp canOp;
    Word iFieldNum, iNameOffset;
};
struct CANConst {
    NODEClass nodeClass;
    CANOp canOp;
    Word iType, iSize, iOffset;
};
struct CANTuple {
    NODEClass nodeClass;
    CANOp canOp;
    Word iSize;
};
struct CANContinue {
    NODEClass nodeClass;
    CANOp canOp;
    Word iContOperand;
};
struct CANCompare {
    NODEClass nodeClass;
    CANOp canOp;
    WordBool bCaseInsensitive;
    Word iPartialLen, iOperand1, iOperand2;
};
struct CANFunc {
    NODEClass nodeClass;
    CANOp canOp;
    Word iNameOffset, iElemOffset;
};
struct CANListElem {
    NODEClass nodeClass;
    CANOp canOp;
    Word iOffset, iNextOffset;
};
struct CANUdf {
    NODEClass nodeClass;
    CANOp canOp;
    Word iOffSzFuncName, iOperands, iDrvDialect, iOffSzUDF;
};
// Five Words after the common eight bytes make 18, the longest node record.
struct CANList {
    NODEClass nodeClass;
    CANOp canOp;
    Word iType, iTotalSize, iElemSize, iElems, iOffset;
};
// Variant record: every member starts at offset 0.
union CANNode {
    CANHdr canHdr;
    CANUnary canUnary;
    CANBinary canBinary;
    CANField canField;
    CANConst canConst;
    CANTuple canTuple;
    CANContinue canContinue;
    CANCompare canCompare;
    // This member sets the size of the union, 18 bytes, although a unary node needs only 10.
    // Stepping by sizeof(CANNode) therefore fits an array of unions, but not nodes packed one
    // after another at their own sizes.
    CANList canList;
    CANFunc canFunc;
    CANListElem canListElem;
};
// A header of five Words, 10 bytes in all. It has no pointer or array member for the nodes or
// literals, so sizeof covers the header alone, and iTotalSize cannot state more than 65535.
struct CANExpr {
    Word iVer, iTotalSize, iNodes, iNodeStart, iLiteralStart;
};
// hFilter begins at offset 2, and the record takes 28 bytes with 8-byte pointers or 20 with 4-byte
// ones. iClientData is a 32-bit integer, so an 8-byte pointer does not fit into it.
struct FILTERInfo {
    Word iFilterId;
    hDBIFilter hFilter;
    Integer iClientData;
    Word iPriority;
    WordBool bCanAbort;
    Pointer pCanExpr;
    WordBool bActive;
};
struct DBIQryProp {
    DBINAME szQryName;
    DBIQryLang eLang;
    SmallInt iQryPrice, iNumTables;
    WordBool bHasAnswer, bInsert, bDelete, bChange;
};
struct DBIQryProgress {
    Word stepsInQry, stepsCompleted;
    Integer totElemInStep, elemCompleted;
};
// dateFormat starts at 4 and is 9 bytes long, which puts numberFormat at 13, qryMode at 19 and
// livenessDesired at 25. The total is 29. The two format records are embedded by value, so a
// change in either one shows up here as well.
struct QueryLowProps {
    SmallInt length;
    WordBool blankzeroes;
    FMTDate dateFormat;
    FMTNumber numberFormat;
    WordBool bNeedAuxTbls;
    QryEvalMode qryMode;
    WordBool perQrySqlMode;
    LIVENESS livenessDesired;
};
// A linked list in the style of Lisp pairs: car points to the element and cdr to the rest of the
// list. The element is an SQLObject, whose records in turn hold pLIST fields, so lists can nest to
// form a tree.
struct LIST {
    pSQLObject car;
    pLIST cdr;
};
// The four texts have room for 261 characters each and sit among the integers, which puts plCol at
// 1056. The two row fields after it move with the pointer size: iRowId is at 1064 with 8-byte
// pointers and at 1060 with 4-byte ones.
struct SQLRelation {
    SQLType esType;
    Integer erType;
    AnsiChar szRelName[261];
    LongBool bRelQuote;
    AnsiChar szRelType[261];
    AnsiChar szRelAlias[261];
    AnsiChar szRelOwner[261];
    pLIST plCol;
    SmallInt iRowId, iRowNo;
};
// Each LongBool after an odd-length text loses its alignment, so bColQuote is at 265. The fixed
// part up to and including eCheck is 1060 bytes, where paiRowCheck begins. The record comes to
// 1082 bytes with 8-byte pointers and is the largest of the SQL records.
struct SQLColumn {
    SQLType esType;
    AnsiChar szColName[261];
    LongBool bColQuote;
    AnsiChar szColAlias[261];
    LongBool bColAlQuote;
    AnsiChar szColRelation[261];
    AnsiChar szColOwner[261];
    CHECKType eCheck;
    PWORD paiRowCheck;
    SmallInt iColAggr;
    Integer iColExmpl;
    pLIST plCell;
};
struct SQLConstant {
    SQLType esType;
    AnsiChar szConstValue[261];
};
struct SQLExpr {
    SQLType esType;
    SQLOp eOp;
    pLIST plOperands;
};
// With 8-byte pointers, pcolAggr is at 4, iAggr at 12, bProjAggr at 14 and pAggrName at 18, 26
// bytes in all.
struct SQLAggr {
    SQLType esType;
    pSQLColumn pcolAggr;
    SmallInt iAggr;
    LongBool bProjAggr;
    pSQLConstant pAggrName;
};
struct SQLCell {
    SQLType esType;
    AnsiChar szCellValue[261];
    Integer iRow;
};
// Variant record: every member starts at offset 0.
union SQLObject {
    // Each record in the union also begins with an esType of the same type, so the tag lies at
    // offset 0 whichever member is in use.
    SQLType esType;
    SQLRelation pRel;
    // Despite the p prefix, these members are whole records and not pointers. Every SQLObject
    // therefore takes the room of an SQLColumn, 1082 bytes with 8-byte pointers, even when it
    // holds only a short constant.
    SQLColumn pCol;
    SQLConstant pConst;
    SQLExpr pExpr;
    SQLAggr pAggr;
    SQLCell pCell;
};
// Two integers and a Word surround the handles, so hQry starts at 6 and hDb follows erType without
// a gap. The seven list heads close the record. With 22 fixed bytes and 10 pointers it takes 102
// bytes or 62, depending on the pointer size.
struct TSQLRequest {
    Word iVersion;
    Integer iMemMark;
    hDBIQry hQry;
    Integer erType;
    hDBIDb hDb;
    hDBIStmt hStmt;
    Integer iParams, iOptions, iDistinct;
    pLIST plRelation, plProject, plWhere, plOrder, plGroupBy, plHaving, plAlias;
};
struct STMTBaseDesc {
    DBINAME szDatabase;
    DBITBLNAME szTableName;
    DBINAME szFieldName;
    LongBool bExpression, bAggregate, bConstant;
};
// LocaleHdl follows 2 + 20 + 32 + 20 = 74 bytes of other fields, so it is not aligned for a
// pointer, and the fields after it move with the pointer size.
struct TOSBLObj {
    SmallInt LangId;
    AnsiChar LdName[20];
    AnsiChar EnglishDesc[32];
    AnsiChar LdDescriptor[20];
    Pointer LocaleHdl;
    SmallInt CodeSet, LocaleType, LanguageSortType, LocaleCount, PrimaryCpPlatform;
    Word PrimaryCodePageID, AlternateCodePageID, ProductID;
    LongBool NoConversions;
    Integer LdLCID;
};
struct DROBJType {
    DBINAME szObjTypeName;
    Word iNumAttr, iNumRel;
    // The flag and identifier fields that start with ul are signed here. A value with its top bit
    // set reads as negative, and shifting it right copies the sign, so convert it to an unsigned
    // type before working on its bits.
    Integer ulObjFlag;
    DBIDRTYPEDESC szObjTypeDesc;
    DBINAME szObjTypeDisplayName;
    Byte aulReserved[40];
};
struct DBIEnumFld {
    DBINAME szDisplayStr;
    Byte abVal[96];
    Byte aulReserved[40];
};
// padbiEnumFld refers to DBIEnumFld records of 168 bytes each and iNumVals is the one count beside
// it. The pointer sits at offset 38, after the name, ulEDProp and the count.
struct DREnumAttrDomain {
    DBINAME szEnumAttrDomainName;
    Integer ulEDProp;
    Word iNumVals;
    pDBIEnumFld padbiEnumFld;
    Byte aulReserved[40];
};
struct DRATTRDesc {
    DBINAME szAttrName, szTypeName, szAttrDomainName;
    Word iAttrType, iUnits1, iUnits2;
    WordBool bReqd;
    Integer ulAttrFlag;
    DBINAME szAttrDisplayName;
    DBIDRTYPEDESC szAttrTypeDesc;
    Word iDisplayProp, iExtendedFlag;
    WordBool bReadOnly;
    Word iEditProp;
    Integer ulTag;
    Byte aulReserved[40];
};
// The single Word iNumAttr after four names puts eRelConstraint at 130 and eRelCategory at 134,
// neither a multiple of four. The total is 374.
struct DRRELType {
    DBINAME szRelTypeName, szSrcObjTypeName, szDestObjTypeName, szRevRelTypeName;
    Word iNumAttr;
    eRELConstraint eRelConstraint;
    eRELCategory eRelCategory;
    DBINAME szRelTypeDisplayName, szRevRelDisplayName;
    DBIDRTYPEDESC szRelTypeDesc;
    Integer ulRelFlag;
    Byte aulReserved[40];
};
struct DRObject {
    Integer ulObjId;
    Word iVersion;
};
// The two SQL texts of 8193 bytes make up nearly all of its 17005 bytes. A local array of 100 such
// records takes about 1.7 MB, which is more than many thread stacks hold, so larger sets belong on
// the heap.
struct DataSources {
    Word iNumElem;
    DBINAME szDbName;
    DBITBLNAME szTblName;
    DBINAME szSourceFldName, szOrigFldName;
    DBISQLSTR szSQLExprImport, szSQLExprCustom;
    DBIMSG szErrStrImport, szErrStrCustom;
    LongBool bRequired;
};

#pragma pack(pop)

// Error-code helpers: an engine error code holds its category in the high
// byte and the code within the category in the low byte.
Word ErrCat(Word E);
// The two helpers split one value between them. For 0x1234, ErrCat gives 0x12 and ErrCode gives
// 0x34, and shifting the category left by eight and adding the code restores the original.
Word ErrCode(Word E);

// Layout pins. Pointer-free records have fixed sizes; the others are a fixed
// byte count plus their pointers.
static_assert(sizeof(DBIEnv) == 588);
static_assert(sizeof(SYSVersion) == 32);
static_assert(sizeof(SYSConfig) == 346);
static_assert(sizeof(SYSInfo) == 14);
static_assert(sizeof(CLIENTInfo) == 327);
static_assert(sizeof(SESInfo) == 562);
static_assert(sizeof(FLDDesc) == 62);
// In the records with pointers the first number is the sum of all other fields, and the factor
// counts the pointers and handles. Here 4 + 8 = 12 plus one pointer gives 20 or 16 bytes. Adding a
// pointer field means raising the factor, not the number.
static_assert(sizeof(BLOBParamDesc) == 12 + 1 * sizeof(void*));
static_assert(sizeof(IDXDesc) == 893);
static_assert(sizeof(VCHKDesc) == 1219);
static_assert(sizeof(RINTDesc) == 373);
static_assert(sizeof(SECDesc) == 1064);
static_assert(sizeof(ObjAttrDesc) == 2 + 1 * sizeof(void*));
static_assert(sizeof(ObjTypeDesc) == 34);
static_assert(sizeof(ObjParentDesc) == 4);
static_assert(sizeof(ServerColDesc) == 4);
static_assert(sizeof(CURProps) == 427);
static_assert(sizeof(RECProps) == 14);
static_assert(sizeof(XInfo) == 10);
static_assert(sizeof(CRTblDesc) == 634 + 12 * sizeof(void*));
static_assert(sizeof(BATTblDesc) == 357 + 1 * sizeof(void*));
static_assert(sizeof(DRVType) == 156);
static_assert(sizeof(TBLType) == 156);
static_assert(sizeof(IDXType) == 148);
static_assert(sizeof(FLDType) == 164);
static_assert(sizeof(CBPROGRESSDesc) == 130);
static_assert(sizeof(DELAYUPDCbDesc) == 8 + 2 * sizeof(void*));
static_assert(sizeof(TCBDBLogin) == 76 + 1 * sizeof(void*));
static_assert(sizeof(TRACEDesc) == 7);
// Equal to the size of VCHKDesc, the largest member. If that record grows, this check and the one
// for RESTCbDesc must change with it.
static_assert(sizeof(TuObjDesc) == 1219);
static_assert(sizeof(RESTCbDesc) == 1229);
static_assert(sizeof(CBEntry) == 160);
static_assert(sizeof(CBInputDesc) == 778);
static_assert(sizeof(CBLoginDesc) == 96);
static_assert(sizeof(FMTNumber) == 4);
static_assert(sizeof(FMTDate) == 9);
static_assert(sizeof(FMTTime) == 16);
static_assert(sizeof(FMTBcd) == 34);
static_assert(sizeof(DBIErrInfo) == 642);
static_assert(sizeof(DBDesc) == 357);
static_assert(sizeof(USERDesc) == 41);
static_assert(sizeof(TBLBaseDesc) == 574);
static_assert(sizeof(TBLExtDesc) == 52);
static_assert(sizeof(TBLFullDesc) == 626);
static_assert(sizeof(FILEDesc) == 279);
static_assert(sizeof(SPDesc) == 73);
static_assert(sizeof(SPParamDesc) == 52);
static_assert(sizeof(DBIFUNCDesc) == 293);
static_assert(sizeof(DBIFUNCArgDesc) == 8);
static_assert(sizeof(CFGDesc) == 292);
static_assert(sizeof(FMLDesc) == 299);
static_assert(sizeof(LDDesc) == 70);
static_assert(sizeof(LOCKDesc) == 27);
static_assert(sizeof(CANHdr) == 8);
static_assert(sizeof(CANUnary) == 10);
static_assert(sizeof(CANBinary) == 12);
static_assert(sizeof(CANField) == 12);
static_assert(sizeof(CANConst) == 14);
static_assert(sizeof(CANTuple) == 10);
static_assert(sizeof(CANContinue) == 10);
static_assert(sizeof(CANCompare) == 16);
static_assert(sizeof(CANFunc) == 12);
static_assert(sizeof(CANListElem) == 12);
static_assert(sizeof(CANUdf) == 16);
static_assert(sizeof(CANList) == 18);
static_assert(sizeof(CANNode) == 18);
static_assert(sizeof(CANExpr) == 10);
static_assert(sizeof(FILTERInfo) == 12 + 2 * sizeof(void*));
static_assert(sizeof(DBIQryProp) == 48);
static_assert(sizeof(DBIQryProgress) == 12);
static_assert(sizeof(QueryLowProps) == 29);
static_assert(sizeof(LIST) == 0 + 2 * sizeof(void*));
static_assert(sizeof(SQLRelation) == 1060 + 1 * sizeof(void*));
static_assert(sizeof(SQLColumn) == 1066 + 2 * sizeof(void*));
static_assert(sizeof(SQLConstant) == 265);
static_assert(sizeof(SQLExpr) == 8 + 1 * sizeof(void*));
static_assert(sizeof(SQLAggr) == 10 + 2 * sizeof(void*));
static_assert(sizeof(SQLCell) == 269);
// The same formula as for SQLColumn, which stays the largest member with both 4-byte and 8-byte
// pointers.
static_assert(sizeof(SQLObject) == 1066 + 2 * sizeof(void*));
static_assert(sizeof(TSQLRequest) == 22 + 10 * sizeof(void*));
static_assert(sizeof(STMTBaseDesc) == 337);
static_assert(sizeof(TOSBLObj) == 98 + 1 * sizeof(void*));
static_assert(sizeof(DROBJType) == 240);
static_assert(sizeof(DBIEnumFld) == 168);
static_assert(sizeof(DREnumAttrDomain) == 78 + 1 * sizeof(void*));
static_assert(sizeof(DRATTRDesc) == 320);
static_assert(sizeof(DRRELType) == 374);
static_assert(sizeof(DRObject) == 6);
static_assert(sizeof(DataSources) == 17005);
// A sample of the enumerations. FLDVchk and FLDRights matter most here, because they are defined
// in another header and FLDDesc relies on their width.
static_assert(sizeof(LKUPType) == 4 && sizeof(DBISTDFuncs) == 4 && sizeof(FLDVchk) == 4 && sizeof(FLDRights) == 4);
// Offsets are checked as well as sizes because a total cannot reveal two fields that changed
// places or two errors that cancel out. The chosen fields mostly follow a long run of others, so a
// slip anywhere before them is noticed.
static_assert(offsetof(FLDDesc, efldvVchk) == 48 && offsetof(FLDDesc, bCalcField) == 56);
static_assert(offsetof(IDXDesc, aiKeyFld) == 349 && offsetof(IDXDesc, abDescending) == 829);
static_assert(offsetof(VCHKDesc, elkupType) == 954);
static_assert(offsetof(CURProps, eOpenMode) == 313 && offsetof(CURProps, iUnUsed) == 395);
static_assert(offsetof(RESTCbDesc, uObjDesc) == 10);
static_assert(offsetof(QueryLowProps, numberFormat) == 13 && offsetof(QueryLowProps, livenessDesired) == 25);
static_assert(offsetof(TBLFullDesc, tblExt) == 574);
static_assert(offsetof(DataSources, bRequired) == 17001);
static_assert(offsetof(SQLColumn, paiRowCheck) == 1060);
// One pointer, pecrFldOp, comes before this field, so its offset too is written as a fixed part
// plus a pointer size.
static_assert(offsetof(CRTblDesc, pfldDesc) == 624 + sizeof(void*));
static_assert(offsetof(TSQLRequest, hQry) == 6);

}  // namespace Zavolant::BDE

namespace Zavolant {
using namespace BDE;
}
