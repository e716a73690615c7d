| Morrowlatch's demo disk: a bootblock that takes over the machine the way a
| game's own loader does and shows a picture of its own: one bitplane of
| checks over a copper gradient, and a sprite moving across it.
|
| The boot loads the bootblock at 0x1558; this code follows its 12-byte
| header (disk type, checksum, root block), which the disk builder writes.
    .set    CUSTOM, 0xdff000
    .set    INTENA, 0x09a
    .set    DMACON, 0x096
    .set    COP1LC, 0x080
    .set    COPJMP1, 0x088
    .set    PLANE, 0x30000          | 40 bytes x 256 rows
    .set    SPRITE, 0x2f000
    .set    COPPER, 0x20000
    .set    TOP, 0x2c               | first line of the picture
    .set    LINES, 256

    .text
start:
    lea     CUSTOM,a5
    move.w  #0x7fff,INTENA(a5)      | this demo polls the beam instead
    move.w  #0x7fff,DMACON(a5)

| The bitplane: 16 x 16 checks.
    lea     PLANE,a0
    moveq   #0,d1                   | row
1:  move.w  d1,d2
    lsr.w   #4,d2
    moveq   #19,d3                  | words in the row
2:  move.w  d3,d4
    add.w   d2,d4
    btst    #0,d4
    sne     d5
    ext.w   d5
    move.w  d5,(a0)+
    dbra    d3,2b
    addq.w  #1,d1
    cmp.w   #LINES,d1
    bne.s   1b

| The sprite: a diamond, 16 lines from line 0x80, in colour 3.
    lea     SPRITE,a0
    move.w  #0x8040,(a0)+           | VSTART 0x80, HSTART 0x80
    move.w  #0x9000,(a0)+           | VSTOP 0x90
    lea     diamond(pc),a1
    moveq   #15,d0
3:  move.w  (a1),(a0)+
    move.w  (a1)+,(a0)+
    dbra    d0,3b
    clr.l   (a0)

| The copper list: pointers and colours, then a colour per line.
    lea     COPPER,a0
    lea     setup(pc),a1
    moveq   #(setup_end-setup)/4-1,d0
4:  move.l  (a1)+,(a0)+
    dbra    d0,4b
    move.w  #TOP,d1                 | line
5:  cmp.w   #0x100,d1
    bne.s   6f
    move.l  #0xffdffffe,(a0)+       | past line 255: the wait's vertical counter wraps
6:  move.b  d1,(a0)+
    move.b  #0x07,(a0)+
    move.w  #0xfffe,(a0)+
    move.w  #0x0180,(a0)+           | COLOR00
    move.w  d1,d2
    sub.w   #TOP,d2
    lsr.w   #4,d2                   | blue 0-15 down the picture
    move.w  d1,d3
    sub.w   #TOP,d3
    lsr.w   #5,d3
    lsl.w   #4,d3                   | green 0-7
    or.w    d3,d2
    move.w  d2,(a0)+
    addq.w  #1,d1
    cmp.w   #TOP+LINES,d1
    bne.s   5b
    move.l  #0xfffffffe,(a0)        | end of the list

    move.l  #COPPER,COP1LC(a5)
    move.w  d0,COPJMP1(a5)
    move.w  #0x83a0,DMACON(a5)      | DMAEN, BPLEN, COPEN, SPREN

| Each frame, once the beam is below the picture, move the sprite along.
frame:
    move.l  4(a5),d0                | VPOSR and VHPOSR: the line in bits 8-16
    lsr.l   #8,d0
    and.w   #0x1ff,d0
    cmp.w   #TOP+LINES+4,d0
    bne.s   frame
    addq.b  #1,SPRITE+1
7:  move.l  4(a5),d0
    lsr.l   #8,d0
    and.w   #0x1ff,d0
    cmp.w   #TOP+LINES+4,d0
    beq.s   7b
    bra.s   frame

setup:
    .word   0x00e0, PLANE >> 16, 0x00e2, PLANE & 0xffff
    .word   0x0120, SPRITE >> 16, 0x0122, SPRITE & 0xffff
    .word   0x0100, 0x1200          | BPLCON0: one plane, colour
    .word   0x0102, 0x0000, 0x0104, 0x0024, 0x0108, 0x0000
    .word   0x008e, 0x2c81, 0x0090, 0x2cc1, 0x0092, 0x0038, 0x0094, 0x00d0
    .word   0x0182, 0x0fd8          | COLOR01: the checks
    .word   0x01a2, 0x0f40, 0x01a4, 0x0fa0, 0x01a6, 0x0fff  | sprite 0 colours
setup_end:

diamond:
    .word   0x0180, 0x03c0, 0x07e0, 0x0ff0, 0x1ff8, 0x3ffc, 0x7ffe, 0xffff
    .word   0xffff, 0x7ffe, 0x3ffc, 0x1ff8, 0x0ff0, 0x07e0, 0x03c0, 0x0180
