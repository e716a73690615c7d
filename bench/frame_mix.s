| A CPU-bound mix for the frame loop with all chips idle: register and
| memory moves, arithmetic, compares and branches, shifts, MULU, MOVEM,
| DBRA. Runs forever with interrupts masked.
    .text
start:
    lea     0x20000,a0
    move.l  #0x12345678,d1
    moveq   #0,d3
    move.w  #255,d7
loop:
    move.l  d0,(a0)+
    add.l   d1,d0
    cmp.l   d2,d0
    bne.s   1f
    addq.l  #1,d3
1:  lsl.l   #3,d1
    move.w  d1,d4
    mulu    d4,d5
    movem.l d0-d3,-(a7)
    movem.l (a7)+,d0-d3
    move.w  -4(a0),d6
    sub.w   d6,d2
    lea     2(a1),a1
    dbra    d7,loop
    bra.s   start
