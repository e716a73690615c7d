| C:Tune on the demo disk: a short tune played through audio.device the way
| a program of the late 1980s plays one. It allocates channels 0 (left) and
| 1 (right), queues a melody of eight notes on the left and a bass line on
| the right, one CMD_WRITE per note with its own period, volume and number
| of repetitions, and returns at once: the device plays the notes one after
| the other from its audio interrupts while the next program runs.
|
| A note's waveform is one 32-byte cycle, so its period is the colour clock
| (3,546,895 Hz) / (32 * pitch) and a duration of d seconds is d * pitch
| repetitions.
    .set    AllocMem, -198
    .set    OpenDevice, -444
    .set    BeginIO, -30
    .set    MEMF_CHIP, 2
    .set    MEMF_CLEAR, 0x10000

    .set    IO_DEVICE, 20
    .set    IO_UNIT, 24
    .set    IO_COMMAND, 28
    .set    IO_FLAGS, 30
    .set    IOA_ALLOCKEY, 32
    .set    IOA_DATA, 34
    .set    IOA_LENGTH, 38
    .set    IOA_PERIOD, 42
    .set    IOA_VOLUME, 44
    .set    IOA_CYCLES, 46
    .set    IOA_SIZE, 68
    .set    CMD_WRITE, 3
    .set    ADIOF_PERVOL, 0x10

| The chip memory block: the two waveforms, the allocation map, then one
| request per note (the first one opens the device).
    .set    WAVES, 0                | 64 bytes
    .set    MAP, 64
    .set    REQS, 68
    .set    NOTES, 12
    .set    BLOCK_SIZE, REQS+(NOTES+1)*IOA_SIZE

    .text
start:
    movea.l 4.w,a6
    move.l  #BLOCK_SIZE,d0
    move.l  #MEMF_CHIP+MEMF_CLEAR,d1
    jsr     AllocMem(a6)
    tst.l   d0
    beq.w   fail
    movea.l d0,a4
    lea     waves(pc),a0
    movea.l a4,a1
    moveq   #15,d0
1:  move.l  (a0)+,(a1)+
    dbra    d0,1b
    move.b  #0x03,MAP(a4)           | channels 0 and 1 together
    lea     REQS(a4),a3
    lea     MAP(a4),a0
    move.l  a0,IOA_DATA(a3)
    move.l  #1,IOA_LENGTH(a3)
    lea     devname(pc),a0
    moveq   #0,d0
    movea.l a3,a1
    moveq   #0,d1
    jsr     OpenDevice(a6)
    tst.l   d0
    bne.w   fail

    lea     notes(pc),a2
    movea.l a3,a1
    moveq   #NOTES-1,d2
2:  lea     IOA_SIZE(a1),a1
    move.l  IO_DEVICE(a3),IO_DEVICE(a1)
    move.w  IOA_ALLOCKEY(a3),IOA_ALLOCKEY(a1)
    move.w  #CMD_WRITE,IO_COMMAND(a1)
    move.b  #ADIOF_PERVOL,IO_FLAGS(a1)
    moveq   #0,d0
    move.w  (a2)+,d0
    move.l  d0,IO_UNIT(a1)
    move.w  (a2)+,d0                | the waveform's offset
    lea     0(a4,d0.w),a0
    move.l  a0,IOA_DATA(a1)
    move.l  #32,IOA_LENGTH(a1)
    move.w  (a2)+,IOA_PERIOD(a1)
    move.w  (a2)+,IOA_VOLUME(a1)
    move.w  (a2)+,IOA_CYCLES(a1)
    move.l  a1,-(sp)
    move.l  a6,-(sp)
    movea.l IO_DEVICE(a1),a6
    jsr     BeginIO(a6)
    movea.l (sp)+,a6
    movea.l (sp)+,a1
    dbra    d2,2b
    moveq   #0,d0
    rts
fail:
    moveq   #20,d0
    rts

| unit, waveform, period, volume, repetitions
notes:
    .word   1, 0, 212, 40, 131      | C5, a quarter of a second
    .word   1, 0, 168, 40, 165      | E5
    .word   1, 0, 141, 40, 196      | G5
    .word   1, 0, 168, 40, 165      | E5
    .word   1, 0, 159, 40, 175      | F5
    .word   1, 0, 189, 40, 147      | D5
    .word   1, 0, 224, 40, 123      | B4
    .word   1, 0, 212, 40, 262      | C5, half a second
    .word   2, 32, 847, 48, 65      | C3, half a second
    .word   2, 32, 1270, 48, 44     | F2
    .word   2, 32, 1131, 48, 49     | G2
    .word   2, 32, 847, 48, 98      | C3, three quarters

| A triangle for the melody and a square for the bass, one cycle each.
waves:
    .byte   0, 12, 24, 36, 48, 60, 72, 84, 96, 84, 72, 60, 48, 36, 24, 12
    .byte   0, -12, -24, -36, -48, -60, -72, -84, -96, -84, -72, -60, -48, -36, -24, -12
    .byte   80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80
    .byte   -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80, -80

devname:
    .asciz  "audio.device"
    .even
