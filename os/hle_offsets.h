// The platform's structure offsets and constants, named as the platform's
// own include files name them, and the fixed addresses of the OS image that
// this runtime lays out in RAM. Handlers use these names, never bare numbers.
#pragma once

#include <cstdint>

// ---- exec/nodes.h, exec/lists.h
inline constexpr uint32_t
    ln_Succ = 0, ln_Pred = 4, ln_Type = 8, ln_Pri = 9, ln_Name = 10,
    LN_SIZE = 14,
    lh_Head = 0, lh_Tail = 4, lh_TailPred = 8, lh_Type = 12, l_pad = 13,
    LH_SIZE = 14,
    mlh_Head = 0, mlh_Tail = 4, mlh_TailPred = 8,
    MLH_SIZE = 12;

// Node types.
inline constexpr uint8_t
    NT_UNKNOWN = 0, NT_TASK = 1, NT_INTERRUPT = 2, NT_DEVICE = 3, NT_MSGPORT = 4,
    NT_MESSAGE = 5, NT_FREEMSG = 6, NT_REPLYMSG = 7, NT_RESOURCE = 8, NT_LIBRARY = 9,
    NT_MEMORY = 10, NT_SOFTINT = 11, NT_FONT = 12, NT_PROCESS = 13, NT_SEMAPHORE = 14,
    NT_SIGNALSEM = 15;

// ---- exec/libraries.h
inline constexpr uint32_t
    lib_Flags = 14, lib_pad = 15, lib_NegSize = 16, lib_PosSize = 18,
    lib_Version = 20, lib_Revision = 22, lib_IdString = 24, lib_Sum = 28,
    lib_OpenCnt = 32,
    LIB_SIZE = 34,
    LIB_VECTSIZE = 6,
    LIB_OPEN = 6;  // the Open vector: base - 6
inline constexpr uint8_t LIBF_SUMMING = 1, LIBF_CHANGED = 2, LIBF_SUMUSED = 4, LIBF_DELEXP = 8;

// ---- exec/execbase.h
inline constexpr uint32_t
    SoftVer = 34, LowMemChkSum = 36, ChkBase = 38,
    ColdCapture = 42, CoolCapture = 46, WarmCapture = 50,
    SysStkUpper = 54, SysStkLower = 58, MaxLocMem = 62,
    DebugEntry = 66, DebugData = 70, AlertData = 74, MaxExtMem = 78,
    ChkSum = 82,
    IntVects = 84,
    ThisTask = 276, IdleCount = 280, DispCount = 284, Quantum = 288, Elapsed = 290,
    SysFlags = 292, IDNestCnt = 294, TDNestCnt = 295, AttnFlags = 296, AttnResched = 298,
    ResModules = 300, TaskTrapCode = 304, TaskExceptCode = 308, TaskExitCode = 312,
    TaskSigAlloc = 316, TaskTrapAlloc = 320,
    MemList = 322, ResourceList = 336, DeviceList = 350, IntrList = 364,
    LibList = 378, PortList = 392, TaskReady = 406, TaskWait = 420,
    SoftInts = 434, LastAlert = 514,
    VBlankFrequency = 530, PowerSupplyFrequency = 531,
    SemaphoreList = 532;

// ---- exec/interrupts.h
inline constexpr uint32_t
    is_Data = 14, is_Code = 18,
    IS_SIZE = 22,
    iv_Data = 0, iv_Code = 4, iv_Node = 8,
    IV_SIZE = 12;
// Interrupt numbers (INTENA/INTREQ bit positions).
inline constexpr uint32_t
    INTB_TBE = 0, INTB_DSKBLK = 1, INTB_SOFTINT = 2, INTB_PORTS = 3, INTB_COPER = 4,
    INTB_VERTB = 5, INTB_BLIT = 6, INTB_AUD0 = 7, INTB_RBF = 11, INTB_DSKSYNC = 12,
    INTB_EXTER = 13, INTB_INTEN = 14, INTB_NMI = 15;

// hardware/intbits.h: INTENA and INTREQ write values.
inline constexpr uint32_t
    INTF_SETCLR = 0x8000, INTF_INTEN = 0x4000, INTF_EXTER = 0x2000, INTF_VERTB = 0x0020,
    INTF_PORTS = 0x0008, INTF_SOFTINT = 0x0004;

// ---- exec/tasks.h
inline constexpr uint32_t
    tc_Flags = 14, tc_State = 15, tc_IDNestCnt = 16, tc_TDNestCnt = 17,
    tc_SigAlloc = 18, tc_SigWait = 22, tc_SigRecvd = 26, tc_SigExcept = 30,
    tc_TrapAlloc = 34, tc_TrapAble = 36, tc_ExceptData = 38, tc_ExceptCode = 42,
    tc_TrapData = 46, tc_TrapCode = 50, tc_SPReg = 54, tc_SPLower = 58, tc_SPUpper = 62,
    tc_Switch = 66, tc_Launch = 70, tc_MemEntry = 74, tc_UserData = 88,
    TC_SIZE = 92;
inline constexpr uint8_t TS_INVALID = 0, TS_ADDED = 1, TS_RUN = 2, TS_READY = 3, TS_WAIT = 4;

// ---- exec/ports.h
inline constexpr uint32_t
    mp_Flags = 14, mp_SigBit = 15, mp_SigTask = 16, mp_MsgList = 20,
    MP_SIZE = 34,
    mn_ReplyPort = 14, mn_Length = 18,
    MN_SIZE = 20;
inline constexpr uint8_t PF_ACTION = 3, PA_SIGNAL = 0, PA_SOFTINT = 1, PA_IGNORE = 2;

// ---- exec/io.h, devices/trackdisk.h
inline constexpr uint32_t
    io_Device = 20, io_Unit = 24, io_Command = 28, io_Flags = 30, io_Error = 31,
    IO_SIZE = 32,
    io_Actual = 32, io_Length = 36, io_Data = 40, io_Offset = 44,
    IOSTD_SIZE = 48,
    iotd_Count = 48, iotd_SecLabel = 52,
    IOTD_SIZE = 56,
    tdu_Counter = 60;  // this runtime's unit: a MsgPort, the change counter at +60
inline constexpr uint8_t IOF_QUICK = 1;

// ---- devices/audio.h
inline constexpr uint32_t
    ioa_AllocKey = 32, ioa_Data = 34, ioa_Length = 38, ioa_Period = 42, ioa_Volume = 44,
    ioa_Cycles = 46, ioa_WriteMsg = 48,
    IOAUDIO_SIZE = 68;
inline constexpr uint8_t
    ADIOF_PERVOL = 0x10, ADIOF_SYNCCYCLE = 0x20, ADIOF_NOWAIT = 0x40, ADIOF_WRITEMESSAGE = 0x80;
inline constexpr int8_t IOERR_ABORTED = -2, ADIOERR_NOALLOCATION = -10, ADIOERR_ALLOCFAILED = -11;

// ---- exec/memory.h
inline constexpr uint32_t
    mh_Attributes = 14, mh_First = 16, mh_Lower = 20, mh_Upper = 24, mh_Free = 28,
    MH_SIZE = 32,
    mc_Next = 0, mc_Bytes = 4,
    ml_NumEntries = 14, ml_ME = 16,
    me_Addr = 0, me_Length = 4,
    ME_SIZE = 8,
    MEM_BLOCKSIZE = 8;
inline constexpr uint32_t
    MEMF_PUBLIC = 1, MEMF_CHIP = 2, MEMF_FAST = 4,
    MEMF_CLEAR = 1 << 16, MEMF_LARGEST = 1 << 17;

// ---- exec/semaphores.h
inline constexpr uint32_t
    ss_NestCount = 14, ss_WaitQueue = 16, ss_MultipleLink = 28, ss_Owner = 40,
    ss_QueueCount = 44,
    SS_SIZE = 46;

// ---- exec/resident.h
inline constexpr uint32_t
    rt_MatchWord = 0, rt_MatchTag = 2, rt_EndSkip = 6, rt_Flags = 10, rt_Version = 11,
    rt_Type = 12, rt_Pri = 13, rt_Name = 14, rt_IdString = 18, rt_Init = 22,
    RT_SIZE = 26;
inline constexpr uint32_t RTC_MATCHWORD = 0x4AFC;
inline constexpr uint8_t RTF_AUTOINIT = 0x80;

// ---- graphics/gfxbase.h
inline constexpr uint32_t
    ActiView = 34, gb_copinit = 38, gb_vbsrv = 74,
    DisplayFlags = 206, MaxDisplayRow = 212, MaxDisplayColumn = 214,
    NormalDisplayRows = 216, NormalDisplayColumns = 218, NormalDPMX = 220, NormalDPMY = 222,
    MicrosPerLine = 230, MinDisplayColumn = 232;
inline constexpr uint16_t DF_PAL = 4;

// ---- dos/dosextens.h
inline constexpr uint32_t
    dl_Root = 34,
    rn_TaskArray = 0, rn_ConsoleSegment = 4, rn_Time = 8, rn_RestartSeg = 20, rn_Info = 24,
    di_McName = 0, di_DevInfo = 4;
// Process: a Task, its MsgPort, then the DOS fields.
inline constexpr uint32_t
    pr_MsgPort = 92, pr_SegList = 128, pr_StackSize = 132, pr_TaskNum = 140, pr_StackBase = 144,
    pr_Result2 = 148, pr_CurrentDir = 152, pr_CIS = 156, pr_COS = 160, pr_ConsoleTask = 164,
    pr_FileSystemTask = 168, pr_CLI = 172, pr_ReturnAddr = 176, pr_WindowPtr = 184,
    PR_SIZE = 188;
inline constexpr uint32_t
    cli_Result2 = 0, cli_SetName = 4, cli_CommandDir = 8, cli_ReturnCode = 12, cli_CommandName = 16,
    cli_FailLevel = 20, cli_Prompt = 24, cli_StandardInput = 28, cli_CurrentInput = 32,
    cli_CommandFile = 36, cli_Interactive = 40, cli_Background = 44, cli_CurrentOutput = 48,
    cli_DefaultStack = 52, cli_StandardOutput = 56, cli_Module = 60,
    CLI_SIZE = 64;
inline constexpr uint32_t
    fh_Link = 0, fh_Interactive = 4, fh_Type = 8, fh_Buf = 12, fh_Pos = 16, fh_End = 20,
    fh_Args = 36, fh_Arg2 = 40,
    FH_SIZE = 44;
inline constexpr uint32_t
    fl_Link = 0, fl_Key = 4, fl_Access = 8, fl_Task = 12, fl_Volume = 16,
    FL_SIZE = 20;
inline constexpr uint32_t
    dol_Next = 0, dol_Type = 4, dol_Task = 8, dol_Lock = 12, dol_Name = 40,
    DOL_SIZE = 44;
inline constexpr uint32_t DLT_DEVICE = 0, DLT_DIRECTORY = 1, DLT_VOLUME = 2;
inline constexpr uint32_t
    dp_Link = 0, dp_Port = 4, dp_Type = 8, dp_Res1 = 12, dp_Res2 = 16, dp_Arg1 = 20;
inline constexpr int32_t ACTION_INHIBIT = 31;

// ---- dos/dos.h
inline constexpr uint32_t
    ds_Days = 0, ds_Minute = 4, ds_Tick = 8;
inline constexpr uint32_t
    fib_DiskKey = 0, fib_DirEntryType = 4, fib_FileName = 8, fib_Protection = 116,
    fib_EntryType = 120, fib_Size = 124, fib_NumBlocks = 128, fib_Date = 132, fib_Comment = 144,
    FIB_SIZE = 260;
inline constexpr int32_t
    MODE_READWRITE = 1004, MODE_OLDFILE = 1005, MODE_NEWFILE = 1006,
    OFFSET_BEGINNING = -1, OFFSET_CURRENT = 0, OFFSET_END = 1,
    SHARED_LOCK = -2, EXCLUSIVE_LOCK = -1;
inline constexpr int32_t
    ERROR_NO_FREE_STORE = 103, ERROR_OBJECT_NOT_FOUND = 205, ERROR_OBJECT_WRONG_TYPE = 212,
    ERROR_DEVICE_NOT_MOUNTED = 218, ERROR_SEEK_ERROR = 219;
inline constexpr uint32_t
    TICKS_PER_SECOND = 50, TICKS_PER_MINUTE = 3000, MINUTES_PER_DAY = 1440;

// ---- 68000 instructions written into jump tables
inline constexpr uint16_t OP_JMP_ABS_L = 0x4EF9;

// ---- Trap addresses: 0xF00000 | trap << 12 | offset
constexpr uint32_t hle_trap_address(uint32_t trap, uint32_t offset) { return 0xF00000 | trap << 12 | offset; }
inline constexpr uint32_t
    TRAP_EXEC = 0, TRAP_GFX = 1, TRAP_TD = 2, TRAP_INPUT = 3, TRAP_INTUITION = 4,
    TRAP_DOS = 5, TRAP_LAYERS = 6, TRAP_AUDIO = 7, TRAP_EXPANSION = 8,
    TRAP_STUB_FIRST = 9, TRAP_STUB_LAST = 14, TRAP_INTERNAL = 15,
    TRAP_RES_FIRST = 16, TRAP_RES_LAST = 22;
// Exception vectors point at 0xF0F000 + 4 * vector; internal entries follow.
constexpr uint32_t HLE_VECTORS = 0xF0F000;
inline constexpr uint32_t
    HLE_BOOT_RETURN = 0xF0F400,
    HLE_SERVER_CHAIN = 0xF0F404,  // iv_Code marker of a server chain
    HLE_WAIT_FRAME = 0xF0F408,
    HLE_CONTINUE = 0xF0F40C,
    HLE_GFX_VBLANK = 0xF0F410,
    HLE_CIAA_SERVER = 0xF0F414,
    HLE_CIAB_SERVER = 0xF0F418,
    HLE_DOS_BOOT = 0xF0F41C,
    HLE_CLI_RETURN = 0xF0F420,
    HLE_DELAY = 0xF0F424,
    HLE_WAIT = 0xF0F428,
    HLE_INPUT_HANDLER = 0xF0F42C,
    HLE_AUDIO_INTERRUPT = 0xF0F430,
    HLE_INPUT_KEY = 0xF0F434,
    HLE_RETURN = 0xF0F438;

// ---- The OS image's fixed addresses
inline constexpr uint32_t
    ABS_EXEC_BASE = 0x000004,
    CHIP_MEMHEADER = 0x000400,
    COPINIT = 0x000420,
    BLANK_SPRITE = 0x000478,
    BOOTBLOCK_BUFFER = 0x001558,
    BOOTBLOCK_BUFFER_SIZE = 0x488,
    CHIP_FREE = 0x0059E8,

    EXEC_BASE = 0xC00276,
    SLOW_MEMHEADER = 0xC004C2,
    BOOT_STACK = 0xC014B2,
    BOOT_IO = 0xC014E2,
    BOOT_TASK = 0xC01570,
    SLOW_SPARE = 0xC01808,  // 16 free bytes
    SLOW_SPARE_SIZE = 16,
    GFX_BASE = 0xC0228E,
    TD_BASE = 0xC02A24,
    SERVER_LISTS = 0xC02B00,  // five lists, 16 bytes apart
    INPUT_BASE = 0xC02E24,
    INTUITION_BASE = 0xC032D4,
    EXPANSION_BASE = 0xC03496,
    DOS_ROMTAG = 0xC03700,
    DOS_BASE = 0xC0381E,
    DOS_ROOTNODE = 0xC03860,
    DOS_INFO = 0xC03880,
    AUDIO_BASE = 0xC03924,
    LAYERS_BASE = 0xC03A2E,
    BOOT_PORT = 0xC02D00,
    CIAA_SERVER = 0xC02D40,
    CIAB_SERVER = 0xC02D60,
    INPUT_HANDLERS = 0xC02E70,
    INPUT_EVENTS = 0xC02F00,
    SLOW_FREE = 0xC04AD0,
    SYS_STACK_LOWER = 0xC7E800,
    SYS_STACK_UPPER = 0xC80000,

    NAME_EXEC = 0xC02C00,
    NAME_GRAPHICS = 0xC02C20,
    NAME_TRACKDISK = 0xC02C40,
    NAME_INPUT = 0xC02C60,
    NAME_INTUITION = 0xC02C80,
    NAME_EXPANSION = 0xC02CA0,
    NAME_DOS = 0xC02CC0,
    NAME_AUDIO = 0xC04A00,
    NAME_LAYERS = 0xC04A20;

// The interrupt numbers that have a server chain (PORTS, COPER, VERTB, EXTER,
// NMI), in the order of their lists at SERVER_LISTS; 0 for any other number.
constexpr uint32_t HLE_SERVER_NUMBERS[5] = {INTB_PORTS, INTB_COPER, INTB_VERTB, INTB_EXTER, INTB_NMI};
constexpr uint32_t HLE_SERVER_LIST_STRIDE = 16;
constexpr uint32_t hle_server_list(uint32_t number) {
    for (uint32_t i = 0; i < 5; i++)
        if (HLE_SERVER_NUMBERS[i] == number) return SERVER_LISTS + i * HLE_SERVER_LIST_STRIDE;
    return 0;
}

// trackdisk.device's four units.
constexpr uint32_t hle_td_units[4] = {0xC02A80, 0xC02AC0, 0xC02B80, 0xC02BC0};

// Custom registers as the CPU addresses them, and the CIA registers the
// servers read.
inline constexpr uint32_t
    CUSTOM_INTENAR = 0xDFF01C, CUSTOM_INTREQR = 0xDFF01E,
    CUSTOM_COP1LC = 0xDFF080, CUSTOM_INTENA = 0xDFF09A, CUSTOM_INTREQ = 0xDFF09C,
    CUSTOM_BASE_ADDRESS = 0xDFF000,
    CIAA_SDR = 0xBFEC01, CIAA_ICR = 0xBFED01, CIAB_ICR = 0xBFDD00;
