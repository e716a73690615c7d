| A game-like instruction mix for the interpreter benchmark: table copy and
| checksum loops, structure fields through d16(An), a stack push/pop, a
| subroutine that saves registers with MOVEM, shifts and a multiply.
| It never stops; the benchmark steps it as long as it likes.
        .text
        .long   0x00080000              | initial SSP
        .long   start                   | initial PC
        .fill   62,4,0                  | the other vectors

start:
        lea     0x10000,%a0             | fill the source table with a pattern
        move.l  #0x00012345,%d5
        move.w  #255,%d7
fill:
        move.l  %d5,(%a0)+
        add.l   #0x00010101,%d5
        dbra    %d7,fill

outer:
        lea     0x10000,%a0             | source table
        lea     0x20000,%a1             | destination table
        lea     0x30000,%a2             | a structure
        moveq   #0,%d1
        moveq   #0,%d2
        move.w  #255,%d7
copy:
        move.l  (%a0)+,%d0
        add.l   %d0,%d1
        move.l  %d0,(%a1)+
        cmp.l   #0x00800000,%d0
        bhi.s   1f
        addq.l  #1,%d2
1:      move.w  4(%a2),%d3
        add.w   %d0,%d3
        move.w  %d3,6(%a2)
        lsr.w   #2,%d3
        move.w  %d3,-(%sp)
        move.w  (%sp)+,%d4
        and.w   #0x00ff,%d4
        dbra    %d7,copy

        move.w  #31,%d7
calls:
        bsr.s   work
        dbra    %d7,calls
        bra.s   outer

work:
        movem.l %d0-%d3/%a0-%a1,-(%sp)
        move.w  %d7,%d0
        mulu    #0x0123,%d0
        asl.l   #3,%d0
        lea     8(%a2,%d7.w),%a3
        move.l  %d0,(%a3)
        tst.w   %d0
        beq.s   2f
        ext.l   %d0
2:      movem.l (%sp)+,%d0-%d3/%a0-%a1
        rts
