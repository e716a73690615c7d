| The demo disk's bootblock: the standard AmigaDOS one. It finds
| dos.library's ROMTag and returns its init entry in A0 with D0 = 0, so the
| machine boots DOS and runs S:Startup-Sequence.
    .text
boot:
    lea     dosname(pc),a1
    jsr     -96(a6)                 | FindResident
    tst.l   d0
    beq.s   1f
    movea.l d0,a0
    movea.l 22(a0),a0               | rt_Init
    moveq   #0,d0
    rts
1:  moveq   #-1,d0
    rts
dosname:
    .asciz  "dos.library"
