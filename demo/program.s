; The demo image's program: shows what the editor edits, read from the image
; at run time, so an edited image shows its edits when it runs.
;
; Screen 1: the level number, lives and rolls, and the level's 8 tiles as
; blocks (slot 1 on the left), each real tile code (00..16) as its picture,
; any other code as its two hex digits, every code's digits under its block.
; Screen 2 (Select): the 64 bytes of the palette block in hex, and the
; background colours as they are loaded. Left and Right step the level.
;
; The regions' addresses (STRIPS, PALETTE_BLOCK, LIVES, ROLLS) come from the
; linker configuration demo-layout writes; the tile numbers from chrgen.

.include "chrtiles.inc"

.import STRIPS, PALETTE_BLOCK, LIVES, ROLLS

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
DMC_FREQ  = $4010
JOYPAD1   = $4016
APU_FRAME = $4017

LEVEL_SCREEN   = $2000      ; the first name table
PALETTE_SCREEN = $2800      ; the second, with the header's horizontal mirroring
ATTRIBUTES     = $03C0      ; from a name table's start
CTRL_NMI       = $80
SHOW_BACKGROUND = %00001010 ; background on, also in the leftmost 8 pixels

BUTTON_RIGHT  = $01
BUTTON_LEFT   = $02
BUTTON_SELECT = $20

LEVELS     = 32
SLOTS      = 8
BLOCK_ROW  = 10             ; the blocks fill tile rows 10..21
BLOCK_ROWS = 12
LABEL_ROW  = 23

.assert BLANK_TILE = 0, error, "the screens are cleared with zeros"

; A text of screen nt at tile row r, column c; lists of them end with a zero.
.macro text_at nt, r, c, str
    .dbyt (nt) + (r) * 32 + (c)
    .byte str, 0
.endmacro

.macro ppu_at address
    bit PPUSTATUS
    lda #>(address)
    sta PPUADDR
    lda #<(address)
    sta PPUADDR
.endmacro

.segment "HEADER"
    ; Two 16 KiB program banks, one 8 KiB character bank, mapper 0.
    .byte "NES", $1A, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

.zeropage
frames:   .res 1            ; counted by the NMI handler
level:    .res 1            ; the level shown, 0..31
screen:   .res 1            ; 0 the level, 1 the palette
buttons:  .res 1            ; held now: A B Select Start Up Down Left Right
pressed:  .res 1            ; held now and not in the frame before
redraw:   .res 1            ; the level screen waits to be drawn again
pointer:  .res 2
row:      .res 1
value:    .res 1
codes:    .res SLOTS        ; the shown level's strip
palettes: .res SLOTS        ; its blocks' background palettes

.segment "CODE"

reset:
    sei
    cld
    ldx #$40
    stx APU_FRAME           ; no frame interrupts
    ldx #$FF
    txs
    inx
    stx PPUCTRL
    stx PPUMASK
    stx DMC_FREQ
    bit PPUSTATUS
@warm1:                     ; the picture unit needs two frames after power-on
    bit PPUSTATUS
    bpl @warm1
    txa
@clear:
    sta $0000,x
    sta $0100,x
    sta $0200,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    inx
    bne @clear
@warm2:
    bit PPUSTATUS
    bpl @warm2

    jsr load_palette
    jsr draw_palette_screen
    jsr draw_level_screen
    lda #CTRL_NMI
    sta PPUCTRL

main:
    jsr wait_frame
    lda redraw
    beq @show
    lda #0
    sta PPUMASK             ; the picture is off while the name table is rewritten
    sta redraw
    jsr draw_level_screen
    jsr wait_frame
@show:
    lda screen
    asl a                   ; screen 1 is name table 2
    ora #CTRL_NMI
    sta PPUCTRL
    bit PPUSTATUS
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #SHOW_BACKGROUND
    sta PPUMASK

    jsr read_buttons
    lda pressed
    and #BUTTON_SELECT
    beq @notSelect
    lda screen
    eor #1
    sta screen
@notSelect:
    lda pressed
    and #BUTTON_RIGHT
    beq @notRight
    inc level
    jsr show_new_level
@notRight:
    lda pressed
    and #BUTTON_LEFT
    beq @notLeft
    dec level
    jsr show_new_level
@notLeft:
    jmp main

; Wraps the level round and has it drawn and shown at the next frame.
show_new_level:
    lda level
    and #LEVELS - 1
    sta level
    lda #1
    sta redraw
    lda #0
    sta screen
    rts

wait_frame:
    lda frames
@wait:
    cmp frames
    beq @wait
    rts

nmi:
    inc frames
irq:
    rti

read_buttons:
    lda buttons
    eor #$FF
    sta pressed             ; the buttons not held before, for now
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    ldx #8
@bit:
    lda JOYPAD1
    lsr a
    rol buttons
    dex
    bne @bit
    lda buttons
    and pressed
    sta pressed
    rts

; The first 32 bytes of the palette block into the palette memory, each taken
; to the 6 bits the hardware keeps. Entries 16, 20, 24 and 28 land on 0, 4, 8
; and 12, as the hardware mirrors them.
load_palette:
    ppu_at $3F00
    ldx #0
@entry:
    lda PALETTE_BLOCK,x
    and #$3F
    sta PPUDATA
    inx
    cpx #32
    bne @entry
    rts

; Fills the name table whose high address byte is A, attributes included, with zeros.
clear_screen:
    bit PPUSTATUS
    sta PPUADDR
    lda #0
    sta PPUADDR
    ldx #4
    tay
@byte:
    sta PPUDATA
    iny
    bne @byte
    dex
    bne @byte
    rts

; Writes the texts at pointer: each its address, high byte first, then its
; characters up to a zero. A zero high byte ends the list.
print_list:
    ldy #0
    lda (pointer),y
    beq @done
    bit PPUSTATUS
    sta PPUADDR
    iny
    lda (pointer),y
    sta PPUADDR
@char:
    iny
    lda (pointer),y
    beq @next
    sta PPUDATA
    bne @char
@next:
    iny
    tya
    clc
    adc pointer
    sta pointer
    bcc print_list
    inc pointer+1
    bne print_list
@done:
    rts

; Writes A as three decimal digits; put_two_digits, A below 100 as two.
; X counts up from the digit '0' itself.
put_three_digits:
    ldx #'0'
@hundreds:
    cmp #100
    bcc @write
    sbc #100
    inx
    bne @hundreds
@write:
    stx PPUDATA
put_two_digits:
    ldx #'0'
@tens:
    cmp #10
    bcc @write
    sbc #10
    inx
    bne @tens
@write:
    stx PPUDATA
    ora #'0'
    sta PPUDATA
    rts

; Writes A as two hex digits. Keeps X and Y.
put_hex:
    pha
    lsr a
    lsr a
    lsr a
    lsr a
    jsr put_hex_digit
    pla
    and #$0F
put_hex_digit:
    cmp #10
    bcc @digit
    adc #'A' - 10 - 1       ; the carry is set
    sta PPUDATA
    rts
@digit:
    adc #'0'
    sta PPUDATA
    rts

draw_level_screen:
    lda #>LEVEL_SCREEN
    jsr clear_screen
    lda #<level_texts
    sta pointer
    lda #>level_texts
    sta pointer+1
    jsr print_list

    ppu_at LEVEL_SCREEN + 3 * 32 + 8
    ldx level
    inx
    txa
    jsr put_two_digits
    ppu_at LEVEL_SCREEN + 5 * 32 + 8
    lda LIVES
    jsr put_three_digits
    ppu_at LEVEL_SCREEN + 5 * 32 + 20
    lda ROLLS
    jsr put_three_digits

    ; The level's strip, and each block's palette.
    lda level
    asl a
    asl a
    asl a
    tax
    ldy #0
@copy:
    lda STRIPS,x
    sta codes,y
    inx
    iny
    cpy #SLOTS
    bne @copy
    ldy #0
@palette:
    ldx codes,y
    lda #0
    cpx #ART_CODES
    bcs @keep
    lda code_palettes,x
@keep:
    sta palettes,y
    iny
    cpy #SLOTS
    bne @palette

    ; The blocks, one tile row at a time: each slot a blank column, then
    ; three columns of its picture (left, right, left half) or hatching.
    ppu_at LEVEL_SCREEN + BLOCK_ROW * 32
    lda #0
    sta row
@row:
    ldy #0
@slot:
    lda #BLANK_TILE
    sta PPUDATA
    ldx codes,y
    cpx #ART_CODES
    bcs @notArt
    txa
    asl a
    asl a
    sta value
    lda row
    and #1
    asl a                   ; the picture's lower half on odd rows
    ora value
    adc #ART_TILES          ; the carry is clear: codes below ART_CODES are small
    sta PPUDATA
    sta value
    adc #1
    sta PPUDATA
    lda value
    sta PPUDATA
    jmp @nextSlot
@notArt:
    lda row
    cmp #BLOCK_ROWS / 2 - 1
    bne @hatch
    txa
    jsr put_hex
    lda #HATCH_TILE
    sta PPUDATA
    bne @nextSlot
@hatch:
    lda #HATCH_TILE
    sta PPUDATA
    sta PPUDATA
    sta PPUDATA
@nextSlot:
    iny
    cpy #SLOTS
    bne @slot
    inc row
    lda row
    cmp #BLOCK_ROWS
    bne @row

    ; Each code's digits under its block.
    ppu_at LEVEL_SCREEN + LABEL_ROW * 32
    ldy #0
@label:
    lda #BLANK_TILE
    sta PPUDATA
    lda codes,y
    jsr put_hex
    lda #BLANK_TILE
    sta PPUDATA
    iny
    cpy #SLOTS
    bne @label

    ; Each block's palette, in attribute rows 2 to 5 (tile rows 8 to 23).
    ppu_at LEVEL_SCREEN + ATTRIBUTES + 2 * 8
    lda #0
    sta row
@attributeRow:
    ldy #0
@attribute:
    lda row
    asl a
    asl a
    ora palettes,y
    tax
    lda block_attributes,x
    sta PPUDATA
    iny
    cpy #SLOTS
    bne @attribute
    inc row
    lda row
    cmp #4
    bne @attributeRow
    rts

draw_palette_screen:
    lda #>PALETTE_SCREEN
    jsr clear_screen
    lda #<palette_texts
    sta pointer
    lda #>palette_texts
    sta pointer+1
    jsr print_list

    ; Eight lines of eight bytes, each line led by its first entry's number.
    lda #<(PALETTE_SCREEN + 5 * 32 + 2)
    sta pointer
    lda #>(PALETTE_SCREEN + 5 * 32 + 2)
    sta pointer+1
    ldx #0
@line:
    bit PPUSTATUS
    lda pointer+1
    sta PPUADDR
    lda pointer
    sta PPUADDR
    txa
    jsr put_hex
    lda #BLANK_TILE
    sta PPUDATA
    sta PPUDATA
@entry:
    lda #BLANK_TILE
    sta PPUDATA
    lda PALETTE_BLOCK,x
    jsr put_hex
    inx
    txa
    and #7
    bne @entry
    lda pointer
    clc
    adc #2 * 32
    sta pointer
    bcc @sameHigh
    inc pointer+1
@sameHigh:
    cpx #64
    bne @line

    ; The background colours as loaded: for each of the 4 palettes its 4
    ; colours, each two tiles wide, in tile rows 22 and 23.
    ppu_at PALETTE_SCREEN + 22 * 32
    ldy #2
@swatchRow:
    ldx #0
@swatch:
    txa
    lsr a
    and #3
    clc
    adc #SOLID_TILES
    sta PPUDATA
    inx
    cpx #32
    bne @swatch
    dey
    bne @swatchRow
    ppu_at PALETTE_SCREEN + ATTRIBUTES + 5 * 8
    ldx #0
@swatchAttribute:
    lda swatch_attributes,x
    sta PPUDATA
    inx
    cpx #8
    bne @swatchAttribute
    rts

.segment "RODATA"

level_texts:
    text_at LEVEL_SCREEN, 3, 2, "LEVEL"
    text_at LEVEL_SCREEN, 5, 2, "LIVES"
    text_at LEVEL_SCREEN, 5, 14, "ROLLS"
    text_at LEVEL_SCREEN, BLOCK_ROW - 2, 0, "  1   2   3   4   5   6   7   8"
    text_at LEVEL_SCREEN, 25, 2, "LEFT/RIGHT: LEVEL"
    text_at LEVEL_SCREEN, 27, 2, "SELECT: PALETTE"
    .byte 0

palette_texts:
    text_at PALETTE_SCREEN, 3, 2, "PALETTE BLOCK"
    text_at PALETTE_SCREEN, 21, 2, "BACKGROUND COLOURS"
    text_at PALETTE_SCREEN, 26, 2, "SELECT: LEVEL"
    .byte 0

; Each real tile code's background palette: 1 water, 2 sand and stone,
; 3 green land, 0 what is built.
code_palettes:
    ;     00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16
    .byte  1, 1, 1, 2, 2, 3, 3, 3, 3, 2, 2, 1, 0, 1, 0, 0, 0, 0, 3, 2, 1, 3, 0
.assert * - code_palettes = ART_CODES, error, "one palette for each picture"

; The attribute byte of a block's column for palette p, at index 4 * r + p
; for attribute row r: the blocks' rows 10 and 11 are the lower half of the
; first, rows 20 and 21 the upper half of the last.
block_attributes:
    .byte $00, $50, $A0, $F0
    .byte $00, $55, $AA, $FF
    .byte $00, $55, $AA, $FF
    .byte $00, $05, $0A, $0F
.assert BLOCK_ROW = 10 && BLOCK_ROWS = 12, error, "block_attributes fits these rows"

; Attribute row 5 of the palette screen: its caption (row 21) in palette 0,
; the swatches below it in their own palettes.
swatch_attributes:
    .byte $00, $00, $50, $50, $A0, $A0, $F0, $F0

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    .incbin "demo.chr"
