| The CPU's side of the busy frame: what a game of this kind does in one
| frame at its busiest. The host has laid out the display (five planes, a
| Copper list that changes colours on every line, eight sprites) and started
| four audio channels; this program, with interrupts masked, each frame:
|   - clears plane 4 and draws a filled polygon into it (four lines drawn
|     one dot a row, then a descending fill),
|   - restores the background under a dozen objects (planes 0-3),
|   - moves the objects and the sprites,
|   - cookie-cuts the objects into all five planes,
| and then runs game logic until the vertical blank, polling INTREQR.
    .set CUSTOM, 0xDFF000
    .set INTREQR, 0x01E
    .set INTREQ, 0x09C
    .set BLTCON0, 0x040
    .set BLTCON1, 0x042
    .set BLTAFWM, 0x044
    .set BLTCPT, 0x048
    .set BLTBPT, 0x04C
    .set BLTAPT, 0x050
    .set BLTDPT, 0x054
    .set BLTSIZE, 0x058
    .set BLTCMOD, 0x060
    .set BLTBMOD, 0x062
    .set BLTAMOD, 0x064
    .set BLTDMOD, 0x066
    .set BLTBDAT, 0x072
    .set BLTADAT, 0x074

    .set PLANES, 0x20000
    .set BACKUP, 0x30000
    .set SPRITES, 0x40000
    .set MASK, 0x44000
    .set IMAGE, 0x44100
    .set PLANE_SIZE, 10240
    .set ROW, 40
    .set OBJECTS, 12
    .set PLANE4, PLANES + 4 * PLANE_SIZE
    .set BLITS_OFF, 0x7F000

| Starts a blit unless the host has set the word at BLITS_OFF (the benchmark's machine
| without chips runs the same instructions without the blits).
    .macro  blit size
    tst.w   BLITS_OFF
    bne.s   skip\@
    move.w  \size,BLTSIZE(a5)
skip\@:
    .endm

    .text
start:
    lea     CUSTOM,a5
frame:
    bsr     polygon
    bsr     restore
    bsr     move
    bsr     draw
    bsr     sprites
| Game logic until the vertical blank: arithmetic over a table in memory.
    lea     logic,a0
    moveq   #0,d2
spin:
    moveq   #15,d7
1:  move.w  (a0),d0
    mulu    #31421,d0
    add.l   d0,d2
    move.w  d2,(a0)+
    lsr.l   #3,d2
    cmp.l   #logic_end,a0
    bne.s   2f
    lea     logic,a0
2:  dbra    d7,1b
    move.w  INTREQR(a5),d0
    btst    #5,d0
    beq.s   spin
    move.w  #0x0020,INTREQ(a5)
    bra.s   frame

| d0 = x, d1 = y -> d3 = byte offset of the word holding (x, y)
offset:
    move.w  d1,d3
    mulu    #ROW,d3
    moveq   #0,d4
    move.w  d0,d4
    lsr.w   #4,d4
    add.w   d4,d4
    add.l   d4,d3
    rts

| Planes 0-3 under every object's place from the background copy (A -> D).
restore:
    move.w  #0x09F0,BLTCON0(a5)
    move.w  #0,BLTCON1(a5)
    move.l  #0xFFFFFFFF,BLTAFWM(a5)
    move.w  #ROW-6,BLTAMOD(a5)
    move.w  #ROW-6,BLTDMOD(a5)
    lea     objects,a1
    moveq   #OBJECTS-1,d6
1:  movem.w (a1),d0-d1
    bsr     offset
    move.l  d3,d5
    add.l   #BACKUP,d3
    add.l   #PLANES,d5
    moveq   #3,d7
2:  move.l  d3,BLTAPT(a5)
    move.l  d5,BLTDPT(a5)
    blit    #(32<<6)+3
    add.l   #PLANE_SIZE,d3
    add.l   #PLANE_SIZE,d5
    dbra    d7,2b
    addq.l  #8,a1
    dbra    d6,1b
    rts

| Every object moves and bounces inside 0-272 x 0-224.
move:
    lea     objects,a1
    moveq   #OBJECTS-1,d6
1:  movem.w (a1),d0-d3
    add.w   d2,d0
    cmp.w   #272,d0
    bls.s   2f
    neg.w   d2
    add.w   d2,d0
    add.w   d2,d0
2:  add.w   d3,d1
    cmp.w   #224,d1
    bls.s   3f
    neg.w   d3
    add.w   d3,d1
    add.w   d3,d1
3:  movem.w d0-d3,(a1)
    addq.l  #8,a1
    dbra    d6,1b
    rts

| Cookie-cut: D = A ? B : C, with A the mask, B the image's plane, C the screen.
draw:
    move.l  #0xFFFFFFFF,BLTAFWM(a5)
    move.w  #0,BLTAMOD(a5)
    move.w  #0,BLTBMOD(a5)
    move.w  #ROW-6,BLTCMOD(a5)
    move.w  #ROW-6,BLTDMOD(a5)
    lea     objects,a1
    moveq   #OBJECTS-1,d6
1:  movem.w (a1),d0-d1
    bsr     offset
    add.l   #PLANES,d3
    move.w  d0,d2
    and.w   #15,d2
    ror.w   #4,d2
    move.w  d2,BLTCON1(a5)
    or.w    #0x0FCA,d2
    move.w  d2,BLTCON0(a5)
    move.l  #IMAGE,d5
    moveq   #4,d7
2:  move.l  #MASK,BLTAPT(a5)
    move.l  d5,BLTBPT(a5)
    move.l  d3,BLTCPT(a5)
    move.l  d3,BLTDPT(a5)
    blit    #(32<<6)+3
    add.l   #192,d5
    add.l   #PLANE_SIZE,d3
    dbra    d7,2b
    addq.l  #8,a1
    dbra    d6,1b
    rts

| The sprites drift right by one position a frame: their first control word.
sprites:
    lea     SPRITES,a1
    moveq   #7,d6
1:  addq.b  #1,1(a1)
    add.l   #0x400,a1
    dbra    d6,1b
    rts

| Plane 4 cleared, the quad's edges drawn one dot a row, then filled.
polygon:
    move.w  #0x0100,BLTCON0(a5)
    move.w  #0,BLTCON1(a5)
    move.w  #0,BLTDMOD(a5)
    move.l  #PLANE4,BLTDPT(a5)
    blit    #(256<<6)+20
    lea     quad,a1
    moveq   #3,d6
1:  movem.w (a1),d0-d3
    add.w   d2,d0
    cmp.w   #319,d0
    bls.s   2f
    neg.w   d2
    add.w   d2,d0
    add.w   d2,d0
2:  add.w   d3,d1
    cmp.w   #255,d1
    bls.s   3f
    neg.w   d3
    add.w   d3,d1
    add.w   d3,d1
3:  movem.w d0-d3,(a1)
    addq.l  #8,a1
    dbra    d6,1b
    move.l  #0xFFFFFFFF,BLTAFWM(a5)
    move.w  #0x8000,BLTADAT(a5)
    move.w  #0xFFFF,BLTBDAT(a5)
    move.w  #ROW,BLTCMOD(a5)
    move.w  #ROW,BLTDMOD(a5)
    lea     quad,a1
    moveq   #3,d6
4:  movem.w (a1),d0-d1
    lea     8(a1),a2
    tst.w   d6
    bne.s   5f
    lea     quad,a2
5:  movem.w (a2),d2-d3
    bsr     line
    addq.l  #8,a1
    dbra    d6,4b
    | Inclusive fill, descending from the plane's last word.
    move.w  #0x09F0,BLTCON0(a5)
    move.w  #0x000A,BLTCON1(a5)
    move.w  #0,BLTAMOD(a5)
    move.w  #0,BLTDMOD(a5)
    move.l  #PLANE4+PLANE_SIZE-2,BLTAPT(a5)
    move.l  #PLANE4+PLANE_SIZE-2,BLTDPT(a5)
    blit    #(256<<6)+20
    rts

| A line from (d0, d1) to (d2, d3) into plane 4, one dot a row, exclusive-or.
| Horizontal edges are left out: a fill needs none.
line:
    movem.l d0-d7,-(a7)
    cmp.w   d1,d3
    beq     9f
    bgt.s   1f
    exg     d0,d2
    exg     d1,d3
1:  moveq   #0,d7           | octant bits
    move.w  d2,d4
    sub.w   d0,d4           | dx
    bpl.s   2f
    neg.w   d4
    moveq   #1,d7           | x goes left
2:  move.w  d3,d5
    sub.w   d1,d5           | dy, positive
    cmp.w   d5,d4
    blt.s   3f
    | x major: always x, sometimes y (down)
    exg     d4,d5           | d4 = dmin (dy), d5 = dmax (dx)
    tst.w   d7
    beq.s   21f
    moveq   #0x14,d7        | SUD, AUL
    bra.s   4f
21: moveq   #0x10,d7        | SUD
    bra.s   4f
    | y major: always y (down), sometimes x
3:  tst.w   d7
    beq.s   31f
    moveq   #0x08,d7        | SUL
    bra.s   4f
31: moveq   #0,d7
4:  | d4 = dmin, d5 = dmax
    move.w  d4,d2
    add.w   d2,d2
    add.w   d2,d2           | 4 dmin
    move.w  d2,BLTBMOD(a5)
    move.w  d5,d3
    add.w   d3,d3           | 2 dmax
    sub.w   d3,d2           | 4 dmin - 2 dmax
    bpl.s   5f
    or.w    #0x40,d7        | SIGN
5:  ext.l   d2
    move.l  d2,BLTAPT(a5)
    sub.w   d3,d2           | 4 dmin - 4 dmax
    move.w  d2,BLTAMOD(a5)
    or.w    #0x03,d7        | SING, LINE
    move.w  d7,BLTCON1(a5)
    move.w  d0,d2
    and.w   #15,d2
    ror.w   #4,d2
    or.w    #0x0B4A,d2
    move.w  d2,BLTCON0(a5)
    bsr     offset
    add.l   #PLANE4,d3
    move.l  d3,BLTCPT(a5)
    move.l  d3,BLTDPT(a5)
    addq.w  #1,d5
    lsl.w   #6,d5
    or.w    #2,d5
    blit    d5
9:  movem.l (a7)+,d0-d7
    rts

    .even
| x, y, dx, dy of each object
objects:
    .word   10, 20, 3, 2,     60, 40, -2, 3,    110, 60, 4, -1,   160, 80, -3, -2
    .word   210, 100, 2, 4,   250, 120, -4, 1,  20, 140, 1, -3,   70, 160, 3, 3
    .word   120, 180, -1, 2,  170, 200, 2, -4,  220, 30, -3, 1,   260, 50, 1, 1
| the quad's corners, each moving: x, y, dx, dy
quad:
    .word   100, 40, 2, 1,    240, 70, -1, 2,   210, 220, -2, -1,  60, 180, 1, -2
logic:
    .space  256
logic_end:
